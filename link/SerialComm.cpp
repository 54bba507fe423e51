#include "link/SerialComm.h"

#include "link/PortName.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

// Several seconds of the line (115200 bit/s 8N1 carries 11,520 bytes/s): past
// it Qt stops reading, the driver's buffer fills and flow control holds the
// unit back, instead of the process growing while the reader lags behind.
constexpr qint64 kReadBufferSize = 64 * 1024;

struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Digits only: no sign, no blanks, nothing Qt's number parsing would forgive.
std::optional<int> parseNumber(QStringView text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QSerialPort::Parity> parseParity(QStringView text)
{
    if (text.size() != 1)
        return std::nullopt;
    switch (text.front().toLower().unicode()) {
    case u'n': return QSerialPort::NoParity;
    case u'e': return QSerialPort::EvenParity;
    case u'o': return QSerialPort::OddParity;
    case u'm': return QSerialPort::MarkParity;
    case u's': return QSerialPort::SpaceParity;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> parseStopBits(QStringView text)
{
    if (text == u"1")
        return QSerialPort::OneStop;
    if (text == u"2")
        return QSerialPort::TwoStop;
#ifdef Q_OS_WIN
    // Only the Windows driver has 1.5 stop bits; elsewhere Qt would quietly send 1.
    if (text == u"1.5")
        return QSerialPort::OneAndHalfStop;
#endif
    return std::nullopt;
}

// "baud,parity,data,stop", e.g. "115200,n,8,1".
std::optional<LineSettings> parseLineSettings(const QString &text)
{
    const QList<QStringView> fields = QStringView(text).split(u',');
    if (fields.size() != 4)
        return std::nullopt;
    const std::optional<int> baudRate = parseNumber(fields[0]);
    const std::optional<QSerialPort::Parity> parity = parseParity(fields[1]);
    const std::optional<int> dataBits = parseNumber(fields[2]);
    const std::optional<QSerialPort::StopBits> stopBits = parseStopBits(fields[3]);
    if (!baudRate || *baudRate <= 0 || !parity || !dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits)
        return std::nullopt;
    return LineSettings{*baudRate, *parity, static_cast<QSerialPort::DataBits>(*dataBits), *stopBits};
}

QSerialPort::FlowControl qtFlowControl(SerialComm::Handshaking mode)
{
    switch (mode) {
    case SerialComm::Handshaking::None: return QSerialPort::NoFlowControl;
    case SerialComm::Handshaking::XonXoff: return QSerialPort::SoftwareControl;
    case SerialComm::Handshaking::RtsCts:
    case SerialComm::Handshaking::RtsCtsXonXoff: return QSerialPort::HardwareControl;
    }
    return QSerialPort::NoFlowControl;
}

bool usesXonXoff(SerialComm::Handshaking mode)
{
    return mode == SerialComm::Handshaking::XonXoff || mode == SerialComm::Handshaking::RtsCtsXonXoff;
}

bool deniedByPermissions(const QString &device)
{
#ifdef Q_OS_UNIX
    return ::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
#else
    Q_UNUSED(device);
    return false; // Windows reports a port held by another program as access denied
#endif
}

SerialComm::Failure openFailure(QSerialPort::SerialPortError error, const QString &device)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return SerialComm::Failure::NoSuchPort;
    case QSerialPort::PermissionError:
        // Qt also reports a port locked by another program as a permission
        // error; the device's own permissions tell the two apart.
        return deniedByPermissions(device) ? SerialComm::Failure::PermissionDenied : SerialComm::Failure::PortInUse;
    default: return SerialComm::Failure::Other;
    }
}

QString openFailureReason(SerialComm::Failure failure, const QString &device, const QString &qtReason)
{
    switch (failure) {
    case SerialComm::Failure::NoSuchPort: return QStringLiteral("%1 does not exist").arg(device);
    case SerialComm::Failure::PortInUse: return QStringLiteral("%1 is in use by another program").arg(device);
    case SerialComm::Failure::PermissionDenied: return QStringLiteral("permission denied for %1").arg(device);
    default: return QStringLiteral("cannot open %1: %2").arg(device, qtReason);
    }
}

bool endsTheConnection(QSerialPort::SerialPortError error)
{
    // A time-out is no fault; the rest leave the port usable.
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError;
}

} // namespace

SerialComm::SerialComm(QObject *parent) : QObject(parent)
{
    m_port.setReadBufferSize(kReadBufferSize);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialComm::onErrorOccurred);
}

SerialComm::~SerialComm()
{
    // Whoever listens may be half torn down by now: a loss found while closing is not news.
    blockSignals(true);
    closePort();
}

void SerialComm::setCommPort(std::int16_t port) { m_commPort = port; }
void SerialComm::setSettings(const QString &settings) { m_settings = settings; }
void SerialComm::setHandshaking(Handshaking mode) { m_handshaking = mode; }
void SerialComm::setInputLen(int length) { m_inputLen = length; }
void SerialComm::setInputMode(int mode) { m_inputMode = mode; }

bool SerialComm::portOpen() const
{
    return m_port.isOpen();
}

bool SerialComm::setPortOpen(bool open)
{
    m_receivedBeforeLoss.clear();
    if (!open) {
        closePort();
        return true;
    }
    if (m_port.isOpen())
        return true;

    m_failure = Failure::None;
    m_failureReason.clear();
    const std::optional<QString> device = deviceForPort(m_commPort);
    if (!device) {
        m_deviceName.clear();
        fail(Failure::InvalidPortNumber, QStringLiteral("port %1 does not exist: port numbers start at 1").arg(m_commPort));
        return false;
    }
    m_deviceName = *device;
#ifdef Q_OS_UNIX
    // Checked before Qt takes its lock file, which it does ahead of opening:
    // two programs trying one absent device at once would otherwise meet on
    // the lock, and one of them would be told the port is in use.
    if (!QFileInfo::exists(m_deviceName)) {
        fail(Failure::NoSuchPort, openFailureReason(Failure::NoSuchPort, m_deviceName, {}));
        return false;
    }
#endif

    const std::optional<LineSettings> line = parseLineSettings(m_settings);
    if (!line) {
        fail(Failure::InvalidSettings, QStringLiteral("the line settings \"%1\" are not valid").arg(m_settings));
        return false;
    }
    m_port.setPortName(m_deviceName);
    m_port.setBaudRate(line->baudRate);
    m_port.setParity(line->parity);
    m_port.setDataBits(line->dataBits);
    m_port.setStopBits(line->stopBits);
    m_port.setFlowControl(qtFlowControl(m_handshaking));

    if (!m_port.open(QIODevice::ReadWrite)) {
        const Failure failure = openFailure(m_port.error(), m_deviceName);
        fail(failure, openFailureReason(failure, m_deviceName, m_port.errorString()));
        return false;
    }
    if (usesXonXoff(m_handshaking) && !applyReceiveOnlySoftwareFlowControl()) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        m_port.close();
        fail(Failure::Other, QStringLiteral("cannot set XON/XOFF flow control on %1: %2").arg(m_deviceName, why));
        return false;
    }
    return true;
}

bool SerialComm::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    return m_port.write(bytes) == bytes.size();
}

QByteArray SerialComm::input()
{
    if (!m_receivedBeforeLoss.isEmpty()) {
        const qsizetype length = m_inputLen > 0 ? std::min<qsizetype>(m_inputLen, m_receivedBeforeLoss.size())
                                                : m_receivedBeforeLoss.size();
        const QByteArray bytes = m_receivedBeforeLoss.left(length);
        m_receivedBeforeLoss.remove(0, length);
        return bytes;
    }
    const qint64 waiting = m_port.bytesAvailable();
    if (waiting == 0)
        return {};
    return m_port.read(m_inputLen > 0 ? std::min<qint64>(m_inputLen, waiting) : waiting);
}

qint64 SerialComm::inBufferCount() const
{
    return m_receivedBeforeLoss.size() + m_port.bytesAvailable();
}

void SerialComm::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors while opening are answered by setPortOpen, and Qt keeps the last
    // one set afterwards: only a fault of the open port is a loss.
    if (!m_port.isOpen() || !endsTheConnection(error))
        return;
    // Qt would repeat the error on every pass of the event loop while the
    // port stays open, so close it at the first one and report it once. What
    // the line delivered before it failed is still the reader's.
    m_receivedBeforeLoss = m_port.readAll();
    m_port.close();
    const QString reason = QStringLiteral("%1 was disconnected or failed").arg(m_deviceName);
    fail(Failure::DeviceLost, reason);
    emit deviceLost(reason);
}

void SerialComm::fail(Failure failure, const QString &reason)
{
    m_failure = failure;
    m_failureReason = reason;
}

void SerialComm::closePort()
{
    if (!m_port.isOpen())
        return;
    // Qt writes from the event loop: hand what is queued (a Stop byte written
    // just now) to the driver, which close() would otherwise drop. Never blocks.
    m_port.flush();
    if (m_port.isOpen()) // flushing can find the line lost, which closes the port
        m_port.close();
}

bool SerialComm::applyReceiveOnlySoftwareFlowControl()
{
#ifdef Q_OS_UNIX
    // Qt's XON/XOFF also sets IXON and IXANY: the driver then takes received
    // 0x11 and 0x13 out of the data (every frame holding one is lost) and a
    // received 0x13 halts our own output. Keep only IXOFF, so the host may
    // still pace the unit when its input fills. Qt's setters rewrite these
    // flags, so none may be called on the open port after this.
    termios settings{};
    if (::tcgetattr(m_port.handle(), &settings) != 0)
        return false;
    settings.c_iflag |= IXOFF;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
    return ::tcsetattr(m_port.handle(), TCSANOW, &settings) == 0;
#else
    return true; // elsewhere Qt's own XON/XOFF setting stands
#endif
}

} // namespace vantrel
