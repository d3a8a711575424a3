#include "Controls.h"

#include "Message.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <vector>

void FocusOrder(std::initializer_list<QWidget*> widgets)
{
    if (widgets.size() < 2)
        return;
    const std::vector<QWidget*> order(widgets);
    // The first of them the chain reaches from outside holds the place for the whole group.
    QWidget* start = order.front()->window();
    QWidget* first = start->nextInFocusChain();
    while (first != start && std::find(order.begin(), order.end(), first) == order.end())
        first = first->nextInFocusChain();
    if (first != order.front())
        QWidget::setTabOrder(first->previousInFocusChain(), order.front());
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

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
