// Placeholder so the tree builds until the serial layer lands.
#include "SerialComm.h"

namespace vantrel {
SerialComm::SerialComm(QObject *parent) : QObject(parent) {}
SerialComm::~SerialComm() = default;
void SerialComm::setCommPort(std::int16_t port) { m_commPort = port; }
void SerialComm::setSettings(const QString &settings) { m_settings = settings; }
void SerialComm::setHandshaking(Handshaking mode) { m_handshaking = mode; }
void SerialComm::setInputLen(int length) { m_inputLen = length; }
void SerialComm::setInputMode(int mode) { m_inputMode = mode; }
bool SerialComm::portOpen() const { return m_port.isOpen(); }
bool SerialComm::setPortOpen(bool) { return false; }
bool SerialComm::output(const QByteArray &) { return false; }
QByteArray SerialComm::input() { return {}; }
qint64 SerialComm::inBufferCount() const { return 0; }
void SerialComm::onErrorOccurred(QSerialPort::SerialPortError) {}
void SerialComm::fail(Failure, const QString &) {}
bool SerialComm::applyReceiveOnlySoftwareFlowControl() { return false; }
} // namespace vantrel
