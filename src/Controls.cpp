#include "Controls.h"

#include "Message.h"

#include <QPointer>
#include <QPushButton>

QPushButton* CommandButton(const QString& name, const QString& label, uint32_t code, QObject* target,
                           QWidget* parent, QPoint topLeft)
{
    auto* button = Place(Named(new QPushButton(label, parent), name), topLeft);
    button->setAutoDefault(false);
    const QPointer<QObject> receiver(target);
    QObject::connect(button, &QPushButton::clicked, button, [receiver, code] {
        if (receiver)
            PostMessage(receiver, Message(code));
    });
    return button;
}
