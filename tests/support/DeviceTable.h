#pragma once

// Serial devices no test machine has, for the listing and the messages: USB
// adapters with and without a stable by-id name, a serial number and a
// description, and built-in ports with none of them.

#include "link/ports/SerialDevices.h"

namespace vantrel::test {

class DeviceTable : public SerialDeviceSource {
public:
    explicit DeviceTable(QList<SerialDevice> devices = {}) : m_devices(std::move(devices)) {}
    [[nodiscard]] QList<SerialDevice> devices() const override { return m_devices; }
    // The table's devices are serial devices, whatever stands in for them.
    [[nodiscard]] std::optional<QString> whyNotASerialDevice(const QString &device) const override
    {
        return findDevice(m_devices, device) ? std::nullopt : SerialDeviceSource::whyNotASerialDevice(device);
    }
    void setDevices(QList<SerialDevice> devices) { m_devices = std::move(devices); }

private:
    QList<SerialDevice> m_devices;
};

// The first `count` of seven devices, USB adapters first as the system lists them.
[[nodiscard]] QList<SerialDevice> someDevices(int count);

} // namespace vantrel::test
