#pragma once

// A thin serial-port control over QSerialPort with the handful of operations
// the acquisition run needs: numbered port, text line settings, handshaking
// mode, and byte-at-a-time non-blocking input.

#include "link/LineFormat.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vantrel {

struct PortProblem;
struct PortLookup;
class SerialDeviceSource;

// A line format in the text form SerialComm::setSettings() takes, e.g. "115200,n,8,1".
[[nodiscard]] QString settingsText(const LineFormat &line);

class SerialComm : public QObject {
    Q_OBJECT
public:
    enum class Handshaking { None = 0, XonXoff = 1, RtsCts = 2, RtsCtsXonXoff = 3 };
    enum class Failure {
        None,
        InvalidPortNumber,
        NoSuchPort,   // also a loop of links
        ProgramEnded, // the program that served the port has ended
        PortInUse,
        PortLocked, // by a lock file its holder left behind when it ended
        PermissionDenied,
        NotASerialDevice, // a file, the caller's own terminal, a console, another user's terminal, ...
        InvalidSettings,
        DeviceLost,
        Other
    };

    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override; // closes the port if it is open

    void setCommPort(std::int16_t port);
    // Text form "baud,parity,data,stop", e.g. "115200,n,8,1". Checked when the port opens.
    void setSettings(const QString &settings);
    void setHandshaking(Handshaking mode);
    [[nodiscard]] Handshaking handshaking() const { return m_handshaking; }
    // Most bytes one read takes, and how they are handed out (0 text, 1
    // binary), as a run sets them at Start: it reads a byte at a time with
    // inputByte(), which passes every byte through unchanged.
    void setInputLen(int length);
    void setInputMode(int mode);

    [[nodiscard]] bool portOpen() const;
    // true opens the port set by setCommPort() with the current settings; false closes it.
    // Returns whether the port is open afterwards as asked; on failure,
    // failure() and failureReason() say why.
    bool setPortOpen(bool open);

    // Queues bytes for transmission; never waits for them to be sent.
    // Returns false if the port is not open or the write failed.
    bool output(const QByteArray &bytes);
    // Removes and returns the next waiting byte; none at once when nothing waits.
    // Bytes that arrived before the device was lost can still be read after it.
    [[nodiscard]] std::optional<std::uint8_t> inputByte()
    {
        if (m_taken == m_received.size() && !refill())
            return std::nullopt;
        return static_cast<std::uint8_t>(m_received.constData()[m_taken++]);
    }
    // Whether inputByte() would hand out a byte now, without asking Qt while
    // bytes of the last read are still here.
    [[nodiscard]] bool inputWaiting() const { return buffered() > 0 || m_port.bytesAvailable() > 0; }

    [[nodiscard]] Failure failure() const { return m_failure; }
    // A sentence for the user, e.g. "/dev/ttyS1 is in use by process 4321 (minicom)".
    [[nodiscard]] QString failureReason() const { return m_failureReason; }
    // A few lines saying what the user can do about it, if anything.
    [[nodiscard]] QStringList failureAdvice() const { return m_failureAdvice; }
    // The two together, as a run reports them.
    [[nodiscard]] PortProblem problem() const;
    // Where a message about a port that does not exist finds the devices there
    // are (the system's list unless set); it must outlive this object.
    void setDeviceSource(const SerialDeviceSource &devices) { m_devices = &devices; }
    // The device the port number named at the last open attempt.
    [[nodiscard]] QString deviceName() const { return m_deviceName; }

signals:
    // The open port failed (cable pulled, adapter unplugged, I/O error). The
    // port is already closed when this is emitted; it is emitted once per loss.
    void deviceLost(const QString &reason);

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void fail(Failure failure, const QString &reason);
    void fail(Failure failure, const PortProblem &problem, const PortLookup &lookup);
    void failToOpen(const PortLookup &lookup);
    void failMissing(const PortLookup &lookup);
    [[nodiscard]] bool opened(const PortLookup &lookup);
    void closePort();
    // Moves what waits in Qt's buffer into m_received, up to a chunk, in one
    // read; false if nothing waits. Only when everything there was taken.
    bool refill();
    [[nodiscard]] qsizetype buffered() const { return m_received.size() - m_taken; }

    QSerialPort m_port;
    // Bytes read from the port in bulk, handed out from m_taken on; what had
    // arrived when the device was lost is kept here too, until read or the
    // next open.
    QByteArray m_received;
    qsizetype m_taken = 0;
    std::int16_t m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    Handshaking m_handshaking = Handshaking::None;
    int m_inputLen = 0;
    int m_inputMode = 0;
    Failure m_failure = Failure::None;
    QString m_failureReason;
    QStringList m_failureAdvice;
    QString m_deviceName;
    const SerialDeviceSource *m_devices;
};

} // namespace vantrel
