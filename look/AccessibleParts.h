#pragma once

// The accessible interfaces of a widget's parts that have no object of their
// own (readings, bars, list items), for the widget's interface to give as its
// children: each made on first request, owned by Qt's registry, and released
// with the widget's interface.

#include <QAccessible>

#include <functional>
#include <vector>

namespace vantrel {

class AccessibleParts {
public:
    using Make = std::function<QAccessibleInterface *(int index)>;

    AccessibleParts(int count, Make make) : m_make(std::move(make)), m_ids(static_cast<std::size_t>(count), 0) {}
    ~AccessibleParts()
    {
        for (const QAccessible::Id id : m_ids)
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
    }
    AccessibleParts(const AccessibleParts &) = delete;
    AccessibleParts &operator=(const AccessibleParts &) = delete;

    [[nodiscard]] int count() const { return static_cast<int>(m_ids.size()); }
    // Null outside 0 to count() - 1.
    [[nodiscard]] QAccessibleInterface *at(int index) const
    {
        if (index < 0 || index >= count())
            return nullptr;
        QAccessible::Id &id = m_ids[static_cast<std::size_t>(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(m_make(index));
        return QAccessible::accessibleInterface(id);
    }
    // -1 for an interface that is none of them (or not made yet).
    [[nodiscard]] int indexOf(const QAccessibleInterface *part) const
    {
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] != 0 && QAccessible::accessibleInterface(m_ids[i]) == part)
                return static_cast<int>(i);
        return -1;
    }

private:
    Make m_make;
    mutable std::vector<QAccessible::Id> m_ids;
};

} // namespace vantrel
