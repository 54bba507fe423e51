#pragma once

// Option buttons that belong together as one setting. They stay children of
// their container like every other control (the layout places them there);
// this object, a child of the same container, adds what makes them a group:
// arrow keys move through them in order, round from the last to the first
// (choosing as they go once one is chosen, as the toolkit does), and
// assistive technology hears them as one group with a name that says which
// one is chosen.
//
// Create it before the options are given their texts: the toolkit may fix
// how assistive technology sees a button as soon as its text is set.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAbstractButton;
class QRadioButton;

namespace vantrel {

class OptionGroup : public QObject {
    Q_OBJECT
public:
    // The options in their order; all children of `container`, which owns this group.
    OptionGroup(const QString &name, const std::vector<QRadioButton *> &options, QWidget *container);

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] QWidget *container() const;
    [[nodiscard]] std::vector<QRadioButton *> options() const;
    [[nodiscard]] bool contains(const QObject *object) const;
    // The chosen option, or none.
    [[nodiscard]] QRadioButton *chosen() const;

    // The group a container holds or an option belongs to, if any.
    [[nodiscard]] static OptionGroup *of(const QObject *containerOrOption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveFrom(QAbstractButton *from, int step);

    QString m_name;
    std::vector<QPointer<QRadioButton>> m_options;
};

} // namespace vantrel
