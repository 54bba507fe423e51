/*
 * Holds a fixed list of serial devices and hands out as many from its start as a test asks for.
 * The order matters, since the count decides which cases a test gets: 1 gives a fully described
 * adapter, 3 adds one without a description and one without a serial number, and 5 or more reaches
 * the built-in ports.
 */
#include "tests/support/DeviceTable.h"

namespace vantrel::test {

QList<SerialDevice> someDevices(int count)
{
    const QString byId = QStringLiteral("/dev/serial/by-id/");
    // The built-in ports carry std::nullopt for both ids, which keeps "no id" apart from an id of
    // 0.
    const QList<SerialDevice> all{
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
         QStringLiteral("A10KZP3G"), 0x0403, 0x6001,
         byId + QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KZP3G-if00-port0")},
        // No description: the maker stands in.
        {QStringLiteral("/dev/ttyACM0"),
         {},
         QStringLiteral("Arduino LLC"),
         QStringLiteral("7543"),
         0x2341,
         0x0043,
         byId + QStringLiteral("usb-Arduino_LLC_7543-if00")},
        // No serial number, so udev gives it no by-id name.
        {QStringLiteral("/dev/ttyUSB1"),
         QStringLiteral("USB-Serial Controller"),
         QStringLiteral("Prolific Technology Inc."),
         {},
         0x067b,
         0x2303,
         {}},
        {QStringLiteral("/dev/ttyUSB2"), QStringLiteral("CP2102 USB to UART Bridge Controller"),
         QStringLiteral("Silicon Labs"), QStringLiteral("0001"), 0x10c4, 0xea60,
         byId + QStringLiteral("usb-Silicon_Labs_CP2102_0001-if00-port0")},
        {QStringLiteral("/dev/ttyS0"), {}, {}, {}, std::nullopt, std::nullopt, {}},
        {QStringLiteral("/dev/ttyS1"), {}, {}, {}, std::nullopt, std::nullopt, {}},
        {QStringLiteral("/dev/ttyS2"), {}, {}, {}, std::nullopt, std::nullopt, {}},
    };
    // mid() stops at the end of the list, so a count above seven gives all seven, and 0 gives an
    // empty list.
    return all.mid(0, count);
}

} // namespace vantrel::test
