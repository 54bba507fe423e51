#pragma once

// What the notices of hosts opening and closing the line add up to
// (HostWatch takes them from the system). The unit holds the terminal open
// itself, so what a host sets on the terminal outlives the host: its
// exclusive use above all, which keeps every other program but root's out,
// stays until the unit ends it once no host holds the line. Pure
// bookkeeping, no I/O.
//
// The notices come in the order they happened, but the system folds two
// alike in a row, still unread, into one, so the count of hosts is exact only
// while they come and go one at a time (as exclusive use makes them). Two
// opening at once count as one, and the first of them to leave ends the
// other's exclusive use; two leaving at once count as one, and the exclusive
// use they leave stays until a close by root, the only one who can open the
// port then, is seen.

namespace vantrel::serve {

class HostTally {
public:
    // Lost: the system dropped notices (its queue was full).
    enum class Notice { Opened, Closed, Lost };
    void take(Notice notice);

    struct Changes {
        bool hostLeft = false;    // the line was closed since the last look
        bool openedAgain = false; // and opened after its last close
        bool nobodyLeft = false;  // and no host holds it now
    };
    // What the notices taken since the last look say. Lost notices read as
    // every host gone and another come: a host may be there, but exclusive
    // use that nobody holds would keep every host out until the unit ends.
    [[nodiscard]] Changes takeChanges();

private:
    int m_hosts = 0;
    bool m_left = false;
    bool m_openedAgain = false;
};

} // namespace vantrel::serve
