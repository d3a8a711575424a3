#include "TabView.h"

#include "Controls.h"
#include "FilesView.h"
#include "OptionsView.h"
#include "ProgramView.h"

#include <QBoxLayout>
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

TabView::TabView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget,
                 SettingsStore& settings, Platform& platform, QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("TabView"));
    setTabBar(new EvenTabBar(this));
    setGeometry(frame);
    // Every label whole, and no scroll arrows: the window grows to fit the tabs instead.
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setUsesScrollButtons(false);

    // A tab's label is its view's name, translated, with its mnemonic.
    const QString labels[] = {tr("&Files"), tr("&Gogo options"), tr("&Program options")};

    // Each view fills its page inside the style's margins.
    auto page = [this] {
        auto* widget = new QWidget;
        widget->setAutoFillBackground(false);
        new QVBoxLayout(widget);
        return widget;
    };
    QWidget* filesPage = page();
    QWidget* optionsPage = page();
    QWidget* programPage = page();
    filesView = new FilesView(QRect(), encodeButton, commandTarget, settings, platform, filesPage);
    optionsView = new OptionsView(QRect(), settings, optionsPage);
    programView = new ProgramView(QRect(), settings, programPage);
    const std::pair<QWidget*, QWidget*> tabs[] = {
        {filesPage, filesView}, {optionsPage, optionsView}, {programPage, programView}};
    for (int i = 0; i < 3; ++i) {
        const auto& [pageWidget, view] = tabs[i];
        view->setAccessibleName(Spoken(labels[i]));
        pageWidget->layout()->addWidget(view);
        addTab(pageWidget, labels[i]);
    }
}
