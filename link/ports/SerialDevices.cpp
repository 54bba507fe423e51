/*
 * Lists the system's serial ports, describes one in words and finds one by path. devices() joins
 * two sources, what QSerialPortInfo reports and the links under kStableNames, by comparing the
 * files they resolve to. The result is a snapshot, which findDevice can search without listing the
 * ports again.
 */
#include "link/ports/SerialDevices.h"

#include "link/ports/PortDeviceKind.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

constexpr char kStableNames[] = "/dev/serial/by-id";

class SystemSerialDevices final : public SerialDeviceSource {
public:
    [[nodiscard]] QList<SerialDevice> devices() const override
    {
        // System is needed beside Files: on Unix, Qt counts device files as system entries, so
        // links to them would be left out.
        const QFileInfoList stableNames = QDir(QLatin1String(kStableNames)).entryInfoList(QDir::Files | QDir::System);
        QList<SerialDevice> found;
        for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
            SerialDevice device;
            device.device = port.systemLocation();
            device.description = port.description();
            device.manufacturer = port.manufacturer();
            device.serialNumber = port.serialNumber();
            if (port.hasVendorIdentifier())
                device.vendorId = port.vendorIdentifier();
            if (port.hasProductIdentifier())
                device.productId = port.productIdentifier();
            const QString canonical = QFileInfo(device.device).canonicalFilePath();
            // If several links lead to one device, the last in the listing stays.
            for (const QFileInfo &name : stableNames)
                if (name.canonicalFilePath() == canonical)
                    device.stablePath = name.absoluteFilePath();
            found.append(device);
        }
        // Ports with a vendor number go first. Names compare as text, so ttyUSB10 comes before
        // ttyUSB2.
        std::sort(found.begin(), found.end(), [](const SerialDevice &a, const SerialDevice &b) {
            if (a.vendorId.has_value() != b.vendorId.has_value())
                return a.vendorId.has_value();
            return a.device < b.device;
        });
        return found;
    }
};

} // namespace

QString describeDevice(const SerialDevice &device)
{
    QStringList parts;
    for (const QString &part : {device.description, device.manufacturer})
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    if (!device.serialNumber.isEmpty())
        parts << QStringLiteral("serial ") + device.serialNumber;
    // Given only when both numbers are known; each is padded to four hex digits, so 0x403 gives
    // 0403.
    if (device.vendorId && device.productId)
        parts << QStringLiteral("USB %1:%2")
                     .arg(*device.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(*device.productId, 4, 16, QLatin1Char('0'));
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> SerialDeviceSource::whyNotASerialDevice(const QString &device) const
{
    // Qualified, because the plain name would find this member and call it without end.
    return vantrel::whyNotASerialDevice(device);
}

const SerialDeviceSource &systemSerialDevices()
{
    static const SystemSerialDevices system;
    return system;
}

std::optional<SerialDevice> findDevice(const QList<SerialDevice> &devices, const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const SerialDevice &device : devices) {
        if (device.device == path || device.stablePath == path)
            return device;
        // A path that does not exist has an empty canonical form; without the first test it would
        // match a listed device that is gone too.
        if (!canonical.isEmpty() && QFileInfo(device.device).canonicalFilePath() == canonical)
            return device;
    }
    return std::nullopt;
}

} // namespace vantrel
