#pragma once

// The serial devices plugged in or built in, as the system lists them, with
// the stable name udev gives a USB adapter (/dev/serial/by-id/…), which stays
// with the adapter from one USB socket to another and across reboots. Behind
// an interface, so that tests can give a list of adapters no test machine has.

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

struct SerialDevice {
    QString device; // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString stablePath; // "/dev/serial/by-id/usb-…"; empty when there is none
};

// "FT232R USB UART, FTDI, serial A10KZP3G, USB 0403:6001": what is known, in that order.
[[nodiscard]] QString describeDevice(const SerialDevice &device);

class SerialDeviceSource {
public:
    virtual ~SerialDeviceSource() = default;
    // USB adapters first, then the rest, each group by name.
    [[nodiscard]] virtual QList<SerialDevice> devices() const = 0;
    // What `device` is instead of a serial device, if it is none: the
    // system's answer (link/PortDeviceKind.h); a test's list may vouch for
    // stand-ins of its own.
    [[nodiscard]] virtual std::optional<QString> whyNotASerialDevice(const QString &device) const;
};

// What QSerialPortInfo finds, with the by-id links that point at each.
[[nodiscard]] const SerialDeviceSource &systemSerialDevices();

// The device in `devices` that `path` is (by any of its names), if any.
[[nodiscard]] std::optional<SerialDevice> findDevice(const QList<SerialDevice> &devices, const QString &path);

} // namespace vantrel
