/*
 * Builds push buttons that answer a click by posting a message code to a target, and strips
 * mnemonic marks from labels.
 */
#include "Controls.h"

#include "Message.h"

#include <QPointer>
#include <QPushButton>

QString Spoken(const QString& label)
{
    QString spoken;
    for (qsizetype i = 0; i < label.size(); ++i) {
        // Skips the mark and keeps the character after it: "&Save" gives "Save", "A && B" gives "A
        // & B", and a lone mark at the end is dropped.
        if (label[i] == QLatin1Char('&') && ++i == label.size())
            break;
        spoken += label[i];
    }
    return spoken;
}

QPushButton* PostOnClick(QPushButton* button, uint32_t code, QObject* target)
{
    button->setAutoDefault(false);
    const QPointer<QObject> receiver(target);
    QObject::connect(button, &QPushButton::clicked, button, [receiver, code] {
        // The QPointer turns null when the target is destroyed, so a late click posts nothing.
        if (receiver)
            PostMessage(receiver, Message(code));
    });
    return button;
}

QPushButton* CommandButton(const QString& name, const QString& label, uint32_t code, QObject* target,
                           QWidget* parent, QPoint topLeft)
{
    return PostOnClick(Place(Named(new QPushButton(label, parent), name), topLeft), code, target);
}
