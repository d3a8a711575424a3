// The German catalogue: it loads for a German user, and every text the program shows has a finished
// translation that keeps the source's placeholders and its mnemonic.
#include "AppFixture.h"
#include "MainWindow.h"
#include "core/Translations.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <set>

namespace {

// These three together are the key by which QTranslator finds a translation; the comment tells
// apart equal texts within one context.
struct SourceText {
    QString context;
    QString source;
    QString comment;
};

// Every text lupdate finds in the program's sources, read fresh from them.
std::vector<SourceText> SourceTexts(const QString& workDir)
{
    // lupdate merges into a file that already exists, so the output goes to the test's own folder,
    // where no old entries can mix in.
    const QString ts = workDir + QStringLiteral("/sources.ts");
    QProcess lupdate;
    lupdate.start(QStringLiteral(TARNWICK_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(TARNWICK_SOURCE_DIR "/src"), QStringLiteral("-ts"), ts});
    EXPECT_TRUE(lupdate.waitForFinished(60000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    QFile file(ts);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<SourceText> texts;
    QXmlStreamReader xml(&file);
    QString context;
    // A context's name comes before its messages, and a message element before its source and
    // comment. So the name is remembered, "message" opens an entry, and the other two fill the
    // newest one; texts.back() relies on that order.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            texts.push_back({context, {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            texts.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            texts.back().comment = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

// A multiset ignores order but counts repeats: "%1 of %2" matches "%2 von %1", while a text that
// uses %1 twice does not match a translation that uses it once.
std::multiset<QString> Placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    std::multiset<QString> found;
    for (const auto& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// Only the presence of a mnemonic is compared, since the letter may change: "&Encode!" has E where
// "&Kodieren!" has K.
bool HasMnemonic(const QString& text)
{
    return !QKeySequence::mnemonic(text).isEmpty();
}

} // namespace

using Translations = AppFixture;

TEST_F(Translations, GermanCatalogueLoadsAndCoversEveryText)
{
    ASSERT_TRUE(InstallTranslations(QLocale(QLocale::German, QLocale::Germany)));
    {
        // The windows take their texts from it as they are built.
        TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
        EXPECT_EQ(Find<QPushButton>(&window, "EncodeButton")->text(), QStringLiteral("&Kodieren!"));
    }
    // False means that no catalogue was loaded for this language. The German one must be gone as
    // well, which the next window shows by its source text.
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    {
        TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
        EXPECT_EQ(Find<QPushButton>(&window, "EncodeButton")->text(), QStringLiteral("&Encode!"));
    }

    // A translator of its own reads the German catalogue directly, because the application is back
    // in English by now.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/tarnwick_de.qm")));
    const std::vector<SourceText> texts = SourceTexts(QString::fromStdString(dir));
    // If lupdate found nothing, the loop below would pass without checking a single text; this
    // lower bound prevents that.
    EXPECT_GT(texts.size(), 50u);
    for (const SourceText& text : texts) {
        SCOPED_TRACE(text.context.toStdString() + ": " + text.source.toStdString());
        // A text without a comment is looked up with a null pointer. The temporary byte arrays
        // live until the call has returned, so their pointers hold for its duration.
        const QString translation =
            german.translate(text.context.toUtf8().constData(), text.source.toUtf8().constData(),
                             text.comment.isEmpty() ? nullptr : text.comment.toUtf8().constData());
        EXPECT_FALSE(translation.isEmpty()) << "no finished German translation";
        // An empty translation is already reported; comparing it further would only add failures
        // that follow from the first.
        if (translation.isEmpty())
            continue;
        EXPECT_EQ(Placeholders(translation), Placeholders(text.source));
        EXPECT_EQ(HasMnemonic(translation), HasMnemonic(text.source));
    }
}
