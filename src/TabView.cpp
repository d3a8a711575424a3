#include "TabView.h"

#include "FilesView.h"
#include "OptionsView.h"
#include "ProgramView.h"

#include <QTabBar>

namespace {

// Every tab as wide as the widest label.
class EvenTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        for (int i = 0; i < count(); ++i)
            size.setWidth(std::max(size.width(), QTabBar::tabSizeHint(i).width()));
        return size;
    }
};

} // namespace

QRect TabView::ContentRect(const QSize& size, int tabHeight)
{
    // Right and bottom are inclusive, as QRect's own.
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    return QRect(QPoint(10, 10), QPoint(right - 12, bottom - 13 - tabHeight));
}

TabView::TabView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget,
                 SettingsStore& settings, QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("TabView"));
    setAccessibleName(objectName());
    setTabBar(new EvenTabBar(this));
    setGeometry(frame);

    // A tab's label is its view's name, translated, with its mnemonic.
    const QString labels[] = {tr("&Files"), tr("&Gogo options"), tr("&Program options")};
    QTabBar probe;
    probe.addTab(labels[2]);
    const QRect content = ContentRect(frame.size(), probe.sizeHint().height());

    // Each view sits at the content rectangle of a page that the tab widget sizes to its pane.
    auto page = [this] {
        auto* widget = new QWidget;
        widget->setAutoFillBackground(false);
        return widget;
    };
    QWidget* filesPage = page();
    QWidget* optionsPage = page();
    QWidget* programPage = page();
    filesView = new FilesView(content, encodeButton, commandTarget, settings, filesPage);
    optionsView = new OptionsView(content, optionsPage);
    programView = new ProgramView(content, settings, programPage);
    const std::pair<QWidget*, QWidget*> tabs[] = {
        {filesPage, filesView}, {optionsPage, optionsView}, {programPage, programView}};
    for (int i = 0; i < 3; ++i) {
        const auto& [pageWidget, view] = tabs[i];
        view->setAccessibleName(view->objectName());
        addTab(pageWidget, labels[i]);
    }
}
