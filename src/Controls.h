// Small helpers every view uses to build its controls.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QObject;
class QPushButton;
class QWidget;

// Gives a control its view name, which tests find it by. Screen readers say what the user sees
// instead: a button's text, a field's label.
template <typename Control> Control* Named(Control* control, const QString& name)
{
    control->setObjectName(name);
    return control;
}

// A label as the user sees it, for a screen reader: without its mnemonic marks.
QString Spoken(const QString& label);

// Gives a control its preferred size with its top-left corner at `topLeft`.
template <typename Control> Control* Place(Control* control, QPoint topLeft)
{
    control->setGeometry(QRect(topLeft, control->sizeHint()));
    return control;
}

// Makes `button` post a Message with `code` to `target` when clicked (nothing once the target is
// gone). Return does not press it.
QPushButton* PostOnClick(QPushButton* button, uint32_t code, QObject* target);

// A named push button at `topLeft` with its preferred size that posts a Message with `code` to
// `target` when clicked (nothing once the target is gone). Return does not press it.
QPushButton* CommandButton(const QString& name, const QString& label, uint32_t code, QObject* target,
                           QWidget* parent, QPoint topLeft = {});
