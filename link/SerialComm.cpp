#include "link/SerialComm.h"

#include "link/DigitsOnly.h"
#include "link/LineControl.h"
#include "link/ports/PortDiagnosis.h"
#include "link/ports/PortLookup.h"
#include "link/ports/PortProblems.h"
#include "link/ports/SerialDevices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace vantrel {

namespace {

// Several seconds of the line (115200 bit/s 8N1 carries 11,520 bytes/s): past
// it Qt stops reading, the driver's buffer fills and flow control holds the
// unit back, instead of the process growing while the reader lags behind.
constexpr qint64 kReadBufferSize = 64 * 1024;
// Taken from Qt's buffer in one read and handed out byte by byte: one chunk
// more than the bound above may be held.
constexpr qsizetype kInputChunk = 4096;

struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

std::optional<QSerialPort::Parity> parseParity(QStringView text)
{
    if (text.size() != 1)
        return std::nullopt;
    switch (text.front().toLower().unicode()) {
    case u'n':
        return QSerialPort::NoParity;
    case u'e':
        return QSerialPort::EvenParity;
    case u'o':
        return QSerialPort::OddParity;
    case u'm':
        return QSerialPort::MarkParity;
    case u's':
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> parseStopBits(QStringView text)
{
    if (text == u"1")
        return QSerialPort::OneStop;
    if (text == u"2")
        return QSerialPort::TwoStop;
    // Not 1.5: Qt would quietly send 1 stop bit here.
    return std::nullopt;
}

// "baud,parity,data,stop", e.g. "115200,n,8,1".
std::optional<LineSettings> parseLineSettings(const QString &text)
{
    const QList<QStringView> fields = QStringView(text).split(u',');
    if (fields.size() != 4)
        return std::nullopt;
    const std::optional<int> baudRate = parseDigitsOnly(fields[0]);
    const std::optional<QSerialPort::Parity> parity = parseParity(fields[1]);
    const std::optional<int> dataBits = parseDigitsOnly(fields[2]);
    const std::optional<QSerialPort::StopBits> stopBits = parseStopBits(fields[3]);
    if (!baudRate || *baudRate <= 0 || !parity || !dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits)
        return std::nullopt;
    return LineSettings{*baudRate, *parity, static_cast<QSerialPort::DataBits>(*dataBits), *stopBits};
}

QSerialPort::FlowControl qtFlowControl(SerialComm::Handshaking mode)
{
    switch (mode) {
    case SerialComm::Handshaking::None:
        return QSerialPort::NoFlowControl;
    case SerialComm::Handshaking::XonXoff:
        return QSerialPort::SoftwareControl;
    case SerialComm::Handshaking::RtsCts:
    case SerialComm::Handshaking::RtsCtsXonXoff:
        return QSerialPort::HardwareControl;
    }
    return QSerialPort::NoFlowControl;
}

bool usesXonXoff(SerialComm::Handshaking mode)
{
    return mode == SerialComm::Handshaking::XonXoff || mode == SerialComm::Handshaking::RtsCtsXonXoff;
}

bool endsTheConnection(QSerialPort::SerialPortError error)
{
    // A time-out is no fault; the rest leave the port usable.
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError;
}

} // namespace

QString settingsText(const LineFormat &line)
{
    const auto parity = [&line] {
        switch (line.parity) {
        case Parity::None:
            return QChar(u'n');
        case Parity::Even:
            return QChar(u'e');
        case Parity::Odd:
            return QChar(u'o');
        }
        return QChar(u'?');
    };
    return QStringLiteral("%1,%2,%3,%4").arg(line.bitsPerSecond).arg(parity()).arg(line.dataBits).arg(line.stopBits);
}

SerialComm::SerialComm(QObject *parent) : QObject(parent), m_devices(&systemSerialDevices())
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

void SerialComm::setCommPort(std::int16_t port)
{
    m_commPort = port;
}
void SerialComm::setSettings(const QString &settings)
{
    m_settings = settings;
}
void SerialComm::setHandshaking(Handshaking mode)
{
    m_handshaking = mode;
}
void SerialComm::setInputLen(int length)
{
    m_inputLen = length;
}
void SerialComm::setInputMode(int mode)
{
    m_inputMode = mode;
}

bool SerialComm::portOpen() const
{
    return m_port.isOpen();
}

bool SerialComm::setPortOpen(bool open)
{
    m_received.clear();
    m_taken = 0;
    if (!open) {
        closePort();
        return true;
    }
    if (m_port.isOpen())
        return true;

    m_failure = Failure::None;
    m_failureReason.clear();
    m_failureAdvice.clear();
    const PortLookup lookup = lookUpPort(m_commPort);
    m_deviceName = lookup.device;
    if (lookup.trouble == PortLookup::Trouble::NumberBelowOne) {
        fail(Failure::InvalidPortNumber, numberBelowOneReason(m_commPort));
        return false;
    }
    if (!lookup.namesADevice()) {
        const Failure failure =
            lookup.trouble == PortLookup::Trouble::ProgramEnded ? Failure::ProgramEnded : Failure::NoSuchPort;
        fail(failure, explainNamesNothing(lookup), lookup);
        return false;
    }
    // Checked before Qt takes its lock file, which it does ahead of opening:
    // two programs trying one absent device at once would otherwise meet on
    // the lock, and one of them would be told the port is in use.
    if (!lookup.identity) {
        failMissing(lookup);
        return false;
    }
    if (const std::optional<PortProblem> problem = explainNotASerialDevice(lookup, *m_devices)) {
        fail(Failure::NotASerialDevice, *problem, lookup);
        return false;
    }

    const std::optional<LineSettings> line = parseLineSettings(m_settings);
    if (!line) {
        fail(Failure::InvalidSettings, invalidLineSettingsReason(m_settings));
        return false;
    }
    m_port.setPortName(m_deviceName);
    m_port.setBaudRate(line->baudRate);
    m_port.setParity(line->parity);
    m_port.setDataBits(line->dataBits);
    m_port.setStopBits(line->stopBits);
    m_port.setFlowControl(qtFlowControl(m_handshaking));

    if (!m_port.open(QIODevice::ReadWrite)) {
        failToOpen(lookup);
        return false;
    }
    if (!opened(lookup)) {
        m_port.close();
        fail(Failure::Other, changedWhileOpeningReason(m_commPort));
        return false;
    }
    if (usesXonXoff(m_handshaking) && !useReceiveOnlySoftwareFlowControl(m_port.handle())) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        m_port.close();
        fail(Failure::Other, flowControlRefusedReason(m_deviceName, why));
        return false;
    }
    // Bytes waiting from before the port was opened are no answer to this
    // run: a pseudo-terminal keeps what its last reader left unread.
    m_port.clear(QSerialPort::Input);
    return true;
}

void SerialComm::failMissing(const PortLookup &lookup)
{
    PortProblem problem = explainMissing(lookup, m_devices->devices());
    if (const QString note = mappingNote(lookup); !note.isEmpty())
        problem.advice.prepend(note);
    fail(Failure::NoSuchPort, problem, lookup);
}

void SerialComm::failToOpen(const PortLookup &lookup)
{
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        failMissing(lookup);
        return;
    case QSerialPort::PermissionError: {
        // Qt also reports a port locked by another program as a permission
        // error; the device's own permissions tell the two apart.
        if (deniedByPermissions(m_deviceName)) {
            fail(Failure::PermissionDenied, explainPermissionDenied(m_deviceName), lookup);
            return;
        }
        const std::optional<SerialLock> lock = serialLockOf(m_deviceName);
        const bool leftBehind = lock && !lock->holderRunning;
        fail(leftBehind ? Failure::PortLocked : Failure::PortInUse,
             explainInUse(m_deviceName, lock, lookup.owner ? lookup.owner->pid : 0), lookup);
        return;
    }
    default:
        fail(Failure::Other, {openErrorReason(m_deviceName, m_port.errorString()), {}}, lookup);
    }
}

// Whether the descriptor Qt opened is the device the lookup named, and the
// port still names it: a link replaced, or a program ending, between the
// lookup and the open must not get the unit's bytes written to another device.
bool SerialComm::opened(const PortLookup &lookup)
{
    const PortLookup now = lookUpPort(m_commPort);
    return identityOfOpen(m_port.handle()) == lookup.identity && now.device == lookup.device &&
           now.identity == lookup.identity;
}

bool SerialComm::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    return m_port.write(bytes) == bytes.size();
}

bool SerialComm::refill()
{
    if (!m_port.isOpen() || m_port.bytesAvailable() == 0)
        return false;
    m_received.resize(kInputChunk); // within the capacity it had before: nothing is allocated
    m_taken = 0;
    const qint64 got = m_port.read(m_received.data(), kInputChunk);
    m_received.resize(std::max<qint64>(got, 0));
    return !m_received.isEmpty();
}

void SerialComm::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors while opening are answered by setPortOpen, and Qt keeps the last
    // one set afterwards: only a fault of the open port is a loss.
    if (!m_port.isOpen() || !endsTheConnection(error))
        return;
    // Another reader of the same line (a program holding it without a lock,
    // or any reader when it runs as root) can take the bytes Qt was told of;
    // Qt's read then finds none and reports an error, and after a resource
    // error it stops reading. Only a line that is gone is lost.
    if (error != QSerialPort::WriteError && lineStillThere(m_port.handle())) {
        m_port.clearError();
        m_port.setReadBufferSize(kReadBufferSize); // reading again
        return;
    }
    // Qt would repeat the error on every pass of the event loop while the
    // port stays open, so close it at the first one and report it once. What
    // the line delivered before it failed is still the reader's.
    m_received.remove(0, m_taken);
    m_taken = 0;
    m_received += m_port.readAll();
    m_port.close();
    const QString reason = disconnectedReason(m_deviceName);
    fail(Failure::DeviceLost, reason);
    emit deviceLost(reason);
}

PortProblem SerialComm::problem() const
{
    return {m_failureReason, m_failureAdvice};
}

void SerialComm::fail(Failure failure, const QString &reason)
{
    m_failure = failure;
    m_failureReason = reason;
}

void SerialComm::fail(Failure failure, const PortProblem &problem, const PortLookup &lookup)
{
    fail(failure, problem.reason);
    m_failureAdvice = problem.advice;
    if (const QString note = sessionDirectoryNote(lookup); !note.isEmpty())
        m_failureAdvice << note;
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

} // namespace vantrel
