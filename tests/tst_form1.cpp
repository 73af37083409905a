#include "captionfont.h"
#include "fieldedit.h"
#include "form1.h"
#include "formfixture.h"
#include "identity.h"
#include "messagebox.h"
#include "messageboxcloser.h"
#include "picturebox.h"
#include "qttexts.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtMath>

#include <functional>
#include <memory>

namespace {
// Where two images of the same size differ: what was drawn on the blank one to make the other.
struct Ink
{
    QRect bounds;
    int pixels = 0;
};

Ink inkBetween(const QImage &drawn, const QImage &blank)
{
    Ink ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != blank.pixel(x, y)) {
                ink.bounds |= QRect(x, y, 1, 1);
                ++ink.pixels;
            }
        }
    }
    return ink;
}

QImage filled(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// What a label draws of its caption.
Ink captionInk(QLabel *label)
{
    const QImage drawn = label->grab().toImage();
    return inkBetween(drawn, filled(drawn.size(), label->palette().color(QPalette::Window)));
}

// The label's caption as text is laid out in the label's width, from its top-left, with room
// below and to the right so that nothing of it is cut.
Ink uncutCaptionInk(QLabel *label)
{
    const QColor background = label->palette().color(QPalette::Window);
    QImage canvas = filled(label->size() * 4, background);
    {
        QPainter painter(&canvas);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, 0, label->width(), canvas.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                         label->text());
    }
    return inkBetween(canvas, filled(canvas.size(), background));
}

// What a button draws of its caption: the button with it against the button without it.
Ink captionInk(QPushButton *button)
{
    const QImage drawn = button->grab().toImage();
    const QString caption = button->text();
    button->setText(QString());
    const QImage blank = button->grab().toImage();
    button->setText(caption);
    return inkBetween(drawn, blank);
}

// Sets the application's font for as long as it lives; a window made meanwhile starts from it.
class ApplicationFont
{
public:
    explicit ApplicationFont(const QFont &font) { QApplication::setFont(font); }
    ~ApplicationFont() { QApplication::setFont(m_saved); }
    ApplicationFont(const ApplicationFont &) = delete;
    ApplicationFont &operator=(const ApplicationFont &) = delete;

private:
    QFont m_saved = QApplication::font();
};

// The application's style, with icons on dialog buttons as Qt's generic, GNOME and KDE themes
// ask for; the offscreen platform of these tests asks for none.
class ButtonIconsStyle : public QProxyStyle
{
public:
    ButtonIconsStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont testFont(const char *family, qreal pointSize, int stretch = QFont::Unstretched,
               qreal letterSpacing = 0, qreal wordSpacing = 0)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(pointSize);
    font.setStretch(stretch);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setWordSpacing(wordSpacing);
    return font;
}

// Meets each message box that opens, records its text and hands it to a step, which closes it
// (and may send more input as it does).
class EachNewBox : public QObject
{
public:
    explicit EachNewBox(std::function<void(QMessageBox &)> step) : m_step(std::move(step))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_handled)
                return;
            m_handled = box;
            shown.append(box->text());
            m_step(*box);
        });
        m_timer.start(1);
    }

    QStringList shown;

private:
    std::function<void(QMessageBox &)> m_step;
    QPointer<QMessageBox> m_handled;
    QTimer m_timer;
};

// The picture's drawings, at growing sizes, and the picture's size on the window.
const QStringList pictureDrawings{QStringLiteral(":/images/picture.gif"),
                                  QStringLiteral(":/images/picture@2x.gif"),
                                  QStringLiteral(":/images/picture@3x.gif")};
constexpr QSize pictureSize(50, 58);

// The drawing that the picture is shown from at a pixel density: the smallest with as many pixels
// across as the picture covers on the screen, else the largest.
QString drawingFor(qreal density)
{
    for (const QString &file : pictureDrawings) {
        if (QImage(file).width() >= qRound(pictureSize.width() * density))
            return file;
    }
    return pictureDrawings.last();
}

// What is wrong with the picture as it is drawn at its screen's density, if anything: its pixels
// on the screen must be those of the drawing for that density, brought to the picture's size
// there, never the drawing at its own size enlarged.
QString pictureFault(PictureBox *picture)
{
    const qreal density = picture->devicePixelRatioF();
    const QSize pixels(qRound(pictureSize.width() * density),
                       qRound(pictureSize.height() * density));
    QImage expected(drawingFor(density));
    if (expected.size() != pixels)
        expected = expected.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    expected = expected.convertToFormat(QImage::Format_RGB32);

    const QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize framed = picture->size() * density;
    if (drawn.size() != framed) {
        return QStringLiteral("drawn at %1 x %2 pixels, not %3 x %4")
            .arg(drawn.width())
            .arg(drawn.height())
            .arg(framed.width())
            .arg(framed.height());
    }
    // Inside the frame of one pixel, which takes one or two of the screen's at 150 %.
    for (int offset : {qFloor(density), qCeil(density)}) {
        if (drawn.copy(QRect({offset, offset}, pixels)) == expected)
            return {};
    }
    return QStringLiteral("not %1 at a pixel density of %2").arg(drawingFor(density)).arg(density);
}

// The drawings of the picture decoded while it lives, as the picture's log tells them (the
// category tresomat.picture at debug level, which it switches on meanwhile).
class DecodedDrawings
{
public:
    DecodedDrawings()
    {
        s_current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("tresomat.picture.debug=true"));
        m_previous = qInstallMessageHandler(record);
    }
    ~DecodedDrawings()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_current = nullptr;
    }
    DecodedDrawings(const DecodedDrawings &) = delete;
    DecodedDrawings &operator=(const DecodedDrawings &) = delete;

    QStringList files;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "tresomat.picture") == 0)
            s_current->files.append(message.section(u' ', 0, 0));
        else
            s_current->m_previous(type, context, message);
    }

    static inline DecodedDrawings *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};
} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEmptyWithFocusInKG();
    void windowIsFixedWithCloseBoxOnly();
    void controls_data();
    void controls();
    void captionsFit_data();
    void captionsFit();
    void captionsStartAtTheTopOfTheirLabels();
    void fittingFont_data();
    void fittingFont();
    void picture();
    void pictureIsDrawnWithFrameImageAndFocus();
    void pictureIsSharpAtTheScreensPixelDensity();
    void onlyTheDensitysDrawingIsDecodedAtStart();
    void pictureFollowsTheScreensDensity();
    void tabRing();
    void enterAndEscapeInFieldDoNothing();
    void keyboardPressesFocusedControl_data();
    void keyboardPressesFocusedControl();
    void fieldsAreNamedByTheirLabels();
    void accessibleRoles_data();
    void accessibleRoles();
    void pictureIsPressedThroughItsAccessibleAction();
    void fieldsHaveNoLengthLimit();
    void settingUnchangedTextNotifies();
    void berechnenFillsPR();
    void resultIsShownFromItsStart();
    void controlsStayInsideTheWindow();
    void berechnenFailureFocusesFieldAtFault();
    void messageBoxLooksRight();
    void messageBoxOkButtonHasNoIcon();
    void typingWarnsOnEveryChangeAboveThreshold();
    void typingWhatIsNotANumberShowsNothing();
    void typingGoesOnAfterAWarning();
    void resultAboveFourWarnsInsideTheClick();
    void ratAndPictureShowTheirMessages();
    void messageWhileABoxIsOpenGetsABoxOfItsOwn();
    void inputAsABoxClosesWaitsForItsHandler_data();
    void inputAsABoxClosesWaitsForItsHandler();
    void textHeldForAFieldPressesTheButtonTheFocusMovedTo();
    void qtTextsAreGerman();

private:
    Form1 *form = nullptr;
    std::unique_ptr<MessageBoxCloser> closer; // every box a test opens is recorded and closed
};

void TestForm1::init()
{
    form = new Form1;
    QVERIFY(showWired(*form));
    closer = std::make_unique<MessageBoxCloser>();
}

void TestForm1::cleanup()
{
    closer.reset();
    delete form;
    form = nullptr;
}

void TestForm1::startsEmptyWithFocusInKG()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Tresomat Beta 3"));
    for (FieldEdit *field : {form->KG, form->L, form->VOL, form->time, form->PR})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QCOMPARE(QApplication::focusWidget(), form->KG);
    QVERIFY(!QApplication::activeModalWidget());
    // Both sizes are drawn: a task switcher would blur a 16 px image blown up to 32.
    for (int side : {16, 32})
        QCOMPARE(form->windowIcon().pixmap(QSize(side, side)).size(), QSize(side, side));
}

void TestForm1::windowIsFixedWithCloseBoxOnly()
{
    QCOMPARE(form->size(), QSize(235, 284));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!qobject_cast<QDialog *>(form));
}

void TestForm1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // The maker's labels are filled in from the build's settings.
    const QHash<QString, QString> makerTexts{
        {QStringLiteral("Label5"), Identity::copyright.toString()},
        {QStringLiteral("Label6"), Identity::email.toString()},
        {QStringLiteral("Label7"),
         QStringLiteral("Updates und weitere Downloads unter ") + Identity::webAddress.toString()}};
    auto row = [&makerTexts](const char *name, QRect geometry, const char *caption) {
        const QString control = QString::fromUtf8(name);
        QTest::newRow(name) << control << geometry
                            << makerTexts.value(control, QString::fromUtf8(caption));
    };
    row("KG", {8, 8, 49, 19}, "");
    row("L", {8, 32, 49, 19}, "");
    row("VOL", {8, 56, 49, 19}, "");
    row("time", {8, 80, 49, 19}, "");
    row("Berechnen", {8, 120, 81, 25}, "Berechnen");
    row("Rat", {152, 120, 81, 25}, "Wichtiger Rat");
    row("PR", {8, 160, 49, 19}, "");
    row("Label4", {64, 168, 161, 17}, "Promill Alkohol im Blut");
    row("Label1", {64, 16, 169, 17}, "Körpergewicht in Kg");
    row("Label3", {64, 40, 169, 17}, "Menge des Getränkes in Liter");
    row("Label2", {64, 64, 169, 17}, "Volumen % Alkohol des Getränkes");
    row("Stun", {64, 88, 169, 17}, "Stunden seit Beginn des Trinkens");
    row("Label5", {8, 192, 105, 17}, "");
    row("Label6", {8, 208, 97, 17}, "");
    row("Label7", {8, 224, 113, 49}, "");
    row("Picture1", {152, 200, 53, 61}, "");
    row("Line1", {0, 112, 232, 1}, "");
    row("Line2", {0, 184, 232, 1}, "");
}

void TestForm1::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    auto *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    if (qobject_cast<PictureBox *>(control)) {
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), caption);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->isDefault());
    }
}

void TestForm1::captionsFit_data()
{
    QTest::addColumn<QFont>("defaultFont");

    // Each row a default font at which another caption is the one that sets the window's font
    // size: a caption left out of the fit, or given room it does not have, is cut there.
    QTest::newRow("a usual default: Volumen % decides") << testFont("DejaVu Sans", 9);
    // Narrow glyphs: the height decides, and the three lines of the maker's web address are
    // the first to run out of it.
    QTest::newRow("a narrow font: the web address decides")
        << testFont("DejaVu Sans Mono", 12, QFont::UltraCondensed);
    // Even widths and tight word spaces: the short caption on the narrow button decides.
    QTest::newRow("even widths: Wichtiger Rat decides")
        << testFont("DejaVu Sans Mono", 12, QFont::Unstretched, 0.5, -6);
}

// Judged by what each control draws, not by the window's own measure of its captions.
void TestForm1::captionsFit()
{
    QFETCH(QFont, defaultFont);
    const ApplicationFont applicationFont(defaultFont);
    Form1 window;
    QCOMPARE_LE(window.font().pointSizeF(), defaultFont.pointSizeF());

    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label == window.Picture1 || label->text().isEmpty())
            continue;
        // Laid out in the label's width, the caption ends inside the label, and the label shows
        // all of it.
        const Ink uncut = uncutCaptionInk(label);
        QVERIFY2(QRect(QPoint(), label->size()).contains(uncut.bounds), qPrintable(label->text()));
        QCOMPARE(captionInk(label).pixels, uncut.pixels);
    }
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        // The style keeps a margin clear between a button's caption and its edges; a glyph may
        // reach a pixel into it.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                           button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 1;
        const Ink ink = captionInk(button);
        QVERIFY2(ink.pixels > 0, qPrintable(button->text()));
        QVERIFY2(button->rect().adjusted(margin, 0, -margin, 0).contains(ink.bounds),
                 qPrintable(QStringLiteral("%1: drawn at %2 to %3 of %4")
                                .arg(button->text())
                                .arg(ink.bounds.left())
                                .arg(ink.bounds.right())
                                .arg(button->width())));
    }
}

void TestForm1::captionsStartAtTheTopOfTheirLabels()
{
    const ApplicationFont applicationFont(testFont("DejaVu Sans", 9));
    Form1 window;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label == window.Picture1 || label->text().isEmpty())
            continue;
        const Ink drawn = captionInk(label);
        const Ink uncut = uncutCaptionInk(label);
        QVERIFY2(drawn.pixels > 0, qPrintable(label->text()));
        QCOMPARE(drawn.bounds.topLeft(), uncut.bounds.topLeft());
    }
}

void TestForm1::fittingFont_data()
{
    QTest::addColumn<QFont>("defaultFont");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("wrappingBoxWidth");
    QTest::addColumn<bool>("shrinks");

    QFont pixelSized = QApplication::font();
    pixelSized.setPixelSize(30);
    QTest::newRow("a fitting font stays as it is")
        << testFont("DejaVu Sans", 9.3) << 2000 << 2000 << false;
    // A platform may give its font in pixels; it has no point size to make smaller.
    QTest::newRow("a pixel-sized font stays as it is") << pixelSized << 169 << 113 << false;
    QTest::newRow("a big font shrinks") << testFont("DejaVu Sans", 24) << 169 << 113 << true;
    QTest::newRow("the usual default shrinks") << testFont("DejaVu Sans", 9) << 169 << 113 << true;
    QTest::newRow("the wrapped caption decides")
        << testFont("DejaVu Sans", 9) << 2000 << 113 << true;
}

void TestForm1::fittingFont()
{
    QFETCH(QFont, defaultFont);
    QFETCH(int, boxWidth);
    QFETCH(int, wrappingBoxWidth);
    QFETCH(bool, shrinks);

    const QList<CaptionBox> boxes{
        {QStringLiteral("Volumen % Alkohol des Getränkes"), QSize(boxWidth, 17)},
        {QStringLiteral("Updates und weitere Downloads unter www.example.org"),
         QSize(wrappingBoxWidth, 49), 0, true}}; // a caption of the usual length
    const QFont fitted = ::fittingFont(defaultFont, boxes);
    if (!shrinks) {
        QCOMPARE(fitted, defaultFont);
        QCOMPARE(fitted.pointSizeF(), defaultFont.pointSizeF());
        QCOMPARE(fitted.pixelSize(), defaultFont.pixelSize());
        return;
    }
    QCOMPARE(fitted.family(), defaultFont.family());
    QCOMPARE_LT(fitted.pointSizeF(), defaultFont.pointSizeF());
    for (const CaptionBox &box : boxes)
        QVERIFY2(captionFits(fitted, box), qPrintable(box.caption));
    // and by no more than needed
    QFont bigger = fitted;
    bigger.setPointSizeF(fitted.pointSizeF() + 0.5);
    QVERIFY(!std::all_of(boxes.begin(), boxes.end(),
                         [&](const CaptionBox &box) { return captionFits(bigger, box); }));
}

void TestForm1::picture()
{
    const QPixmap pixmap = form->Picture1->pixmap();
    QCOMPARE(pixmap.size(), QSize(50, 58));
    QCOMPARE(form->Picture1->focusPolicy(), Qt::StrongFocus);

    QSignalSpy clicks(form->Picture1, &PictureBox::clicked);
    QTest::mouseClick(form->Picture1, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QTest::mouseClick(form->Picture1, Qt::RightButton);
    QCOMPARE(clicks.size(), 1);

    // Pressed on the picture, dragged off and let go: the click is cancelled, as on a button.
    const QPoint middle = form->Picture1->rect().center();
    QTest::mousePress(form->Picture1, Qt::LeftButton, {}, middle);
    QTest::mouseMove(form->Picture1, middle + QPoint(form->Picture1->width(), 0));
    QTest::mouseRelease(form->Picture1, Qt::LeftButton, {},
                        middle + QPoint(form->Picture1->width(), 0));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(closer->texts(), QStringList{QStringLiteral("S A U F E N ! ! !")});
}

// Run at the densities of a phone's screen and of Windows at 150 % and 200 % (tests/CMakeLists.txt
// runs this test again with QT_SCALE_FACTOR): the picture's pixels on the screen are those of
// the drawing made at that density, or of the next denser one brought down to it, and never the
// drawing at its own size enlarged.
void TestForm1::pictureIsSharpAtTheScreensPixelDensity()
{
    const QString fault = pictureFault(form->Picture1);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Also run at the densities above: a window that starts decodes the drawing for its screen alone,
// and drawing it again decodes nothing.
void TestForm1::onlyTheDensitysDrawingIsDecodedAtStart()
{
    delete form;
    DecodedDrawings decoded;
    form = new Form1;
    QVERIFY(showWired(*form));
    form->repaint();
    QCOMPARE(decoded.files, QStringList{drawingFor(form->Picture1->devicePixelRatioF())});
}

// The window moved to screens of other densities (tests/screens.json, in tst_form1_screens: a
// desktop's 1, Windows at 150 % and a phone's 3, each from its screen's dots per inch as on
// Windows) and back: each time, as Qt draws the window for its
// new screen, the picture decodes the drawing for that density, it alone, and shows it; drawn again
// on the same screen, it decodes nothing.
void TestForm1::pictureFollowsTheScreensDensity()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        QSKIP("needs screens of other densities: ctest runs it as tst_form1_screens");
    QVERIFY(screens.removeOne(form->screen()));
    screens.append(form->screen());
    PictureBox *picture = form->Picture1;
    qreal density = picture->devicePixelRatioF();
    for (QScreen *screen : std::as_const(screens)) {
        QVERIFY(!qFuzzyCompare(screen->devicePixelRatio(), density));
        DecodedDrawings decoded;
        form->setScreen(screen);
        // The offscreen platform keeps the window's size in the screen's pixels, which Qt 6.8 on
        // Linux takes for a smaller window on a denser screen; a real platform keeps it in the
        // window's own, as its fixed size asks.
        form->resize(form->minimumSize());
        QTRY_COMPARE(decoded.files.size(), 1);
        density = picture->devicePixelRatioF();
        QCOMPARE(decoded.files.first(), drawingFor(density));
        const QString fault = pictureFault(picture);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        picture->repaint();
        QCOMPARE(decoded.files.size(), 1);
    }
}

void TestForm1::pictureIsDrawnWithFrameImageAndFocus()
{
    PictureBox *picture = form->Picture1;
    // Inside a frame of one pixel: the image at the top-left corner, over the window's colour.
    const QRect inside = picture->rect().adjusted(1, 1, -1, -1);
    QImage expected = filled(inside.size(), picture->palette().color(QPalette::Window));
    QPainter(&expected).drawPixmap(0, 0, picture->pixmap());

    QVERIFY(!picture->hasFocus());
    const QImage unfocused = picture->grab().toImage();
    QCOMPARE(unfocused.copy(inside).convertToFormat(expected.format()), expected);

    // Sunken: the frame is dark above and on the left, light below and on the right.
    auto lightness = [&unfocused](QPoint from, QPoint step, int count) {
        int sum = 0;
        for (QPoint point = from; count > 0; point += step, --count)
            sum += QColor(unfocused.pixel(point)).lightness();
        return sum;
    };
    const int w = unfocused.width();
    const int h = unfocused.height();
    QCOMPARE_LT(lightness({1, 0}, {1, 0}, w - 2), lightness({1, h - 1}, {1, 0}, w - 2));
    QCOMPARE_LT(lightness({0, 1}, {0, 1}, h - 2), lightness({w - 1, 1}, {0, 1}, h - 2));

    // Tabbed to, a rectangle round the inside shows the focus.
    form->PR->setFocus();
    QTest::keyClick(form->PR, Qt::Key_Tab);
    QVERIFY(picture->hasFocus());
    const Ink focus = inkBetween(
        picture->grab().toImage().copy(inside).convertToFormat(expected.format()), expected);
    QVERIFY(focus.pixels > 0);
    QCOMPARE_LE(focus.bounds.left(), 2);
    QCOMPARE_LE(focus.bounds.top(), 2);
    QCOMPARE_GE(focus.bounds.right(), inside.width() - 3);
    QCOMPARE_GE(focus.bounds.bottom(), inside.height() - 3);
}

void TestForm1::tabRing()
{
    const QList<QWidget *> ring{form->L,   form->VOL, form->time,     form->Berechnen,
                                form->Rat, form->PR,  form->Picture1, form->KG};
    for (QWidget *expected : ring) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    for (auto it = ring.rbegin() + 1; it != ring.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), *it);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->KG);
}

void TestForm1::enterAndEscapeInFieldDoNothing()
{
    QSignalSpy berechnen(form->Berechnen, &QPushButton::clicked);
    QSignalSpy rat(form->Rat, &QPushButton::clicked);
    typeInto(form->KG, QStringLiteral("80"));
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(form->KG, Qt::Key(key));
    QTest::qWait(20);

    QVERIFY(form->isVisible());
    QCOMPARE(berechnen.size() + rat.size(), 0);
    QCOMPARE(closer->boxes.size(), 0);
    QCOMPARE(form->KG->text(), QStringLiteral("80"));
}

void TestForm1::keyboardPressesFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    const QList<std::pair<QByteArray, int>> keys{
        {"space", Qt::Key_Space}, {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}};
    for (const QByteArray control : {"Berechnen", "Rat", "Picture1"}) {
        for (const auto &[name, key] : keys)
            QTest::newRow(control + ' ' + name) << QString::fromLatin1(control) << key;
    }
}

// Space and Enter press a button, and the picture, that has the focus, as a click does.
void TestForm1::keyboardPressesFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QWidget *widget = form->findChild<QWidget *>(control);
    const auto clicks = qobject_cast<PictureBox *>(widget)
                            ? std::make_unique<QSignalSpy>(form->Picture1, &PictureBox::clicked)
                            : std::make_unique<QSignalSpy>(qobject_cast<QPushButton *>(widget),
                                                           &QPushButton::clicked);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key(key));
    QCOMPARE(clicks->size(), 1);
}

void TestForm1::fieldsAreNamedByTheirLabels()
{
    const QList<std::pair<FieldEdit *, QLabel *>> pairs{{form->KG, form->Label1},
                                                        {form->L, form->Label3},
                                                        {form->VOL, form->Label2},
                                                        {form->time, form->Stun},
                                                        {form->PR, form->Label4}};
    for (const auto &[field, label] : pairs) {
        QCOMPARE(label->buddy(), field);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), label->text());
    }
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            QVERIFY2(!label->text().contains(u'&'), qPrintable(label->text()));
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QVERIFY2(!button->text().contains(u'&'), qPrintable(button->text()));
    }
}

void TestForm1::accessibleRoles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("window") << "Form1" << QAccessible::Window << "Tresomat Beta 3";
    QTest::newRow("picture") << "Picture1" << QAccessible::Graphic << "Bieretikett";
    QTest::newRow("Line1") << "Line1" << QAccessible::Separator << "";
    QTest::newRow("Line2") << "Line2" << QAccessible::Separator << "";
    QTest::newRow("field") << "KG" << QAccessible::EditableText << "Körpergewicht in Kg";
    QTest::newRow("button") << "Rat" << QAccessible::Button << "Wichtiger Rat";
}

void TestForm1::accessibleRoles()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, accessibleName);

    QObject *control = name == form->objectName() ? form : form->findChild<QWidget *>(name);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
}

void TestForm1::pictureIsPressedThroughItsAccessibleAction()
{
    QAccessibleActionInterface *action =
        QAccessible::queryAccessibleInterface(form->Picture1)->actionInterface();
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    // The screen reader's call returns before the modal message is shown.
    QVERIFY(closer->boxes.isEmpty());
    QTRY_COMPARE(closer->texts(), QStringList{QStringLiteral("S A U F E N ! ! !")});
    QTRY_COMPARE(QApplication::focusWidget(), form->KG); // the focus stays where it was
}

void TestForm1::fieldsHaveNoLengthLimit()
{
    const QString longText(100000, u'7');
    form->VOL->setFocus();
    form->VOL->insert(longText);
    QCOMPARE(form->VOL->text().size(), longText.size());
}

void TestForm1::settingUnchangedTextNotifies()
{
    QSignalSpy changes(form->PR, &QLineEdit::textChanged);
    form->PR->replaceText(QStringLiteral("0,5"));
    form->PR->replaceText(QStringLiteral("0,5"));
    QCOMPARE(changes.size(), 2);
}

void TestForm1::berechnenFillsPR()
{
    typeFigures(*form, "0,5", "5", "80", "1");
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    QCOMPARE(form->PR->text(), QStringLiteral("0,105"));
}

void TestForm1::resultIsShownFromItsStart()
{
    typeFigures(*form, "1", "40", "60", "0,5");
    typeInto(form->PR, QStringLiteral("1"));
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    QCOMPARE(form->PR->text(), QStringLiteral("3,69833333333333"));
    QVERIFY(QFontMetrics(form->PR->font()).horizontalAdvance(form->PR->text()) >
            form->PR->width()); // too long to be seen whole

    // What the field shows, pixel for pixel, is the text scrolled to its first character.
    FieldEdit fromStart(form);
    fromStart.setGeometry(form->PR->geometry());
    fromStart.setText(form->PR->text());
    fromStart.setCursorPosition(0);
    fromStart.show();
    QCOMPARE(form->PR->grab().toImage(), fromStart.grab().toImage());

    // Typing keeps the usual behaviour: the cursor stays where the user types.
    typeInto(form->PR, QStringLiteral("9"));
    QCOMPARE(form->PR->cursorPosition(), 1);
}

void TestForm1::controlsStayInsideTheWindow()
{
    // One native window for the form: its controls are drawn into it, without native windows of
    // their own, also after a message box has been shown.
    auto nativeControls = [this] {
        QStringList native;
        for (QWidget *widget : form->findChildren<QWidget *>()) {
            if (!widget->isWindow() &&
                (widget->internalWinId() || widget->testAttribute(Qt::WA_NativeWindow)))
                native.append(widget->objectName());
        }
        return native;
    };
    QVERIFY(form->internalWinId());
    QCOMPARE(nativeControls(), QStringList());
    QTest::mouseClick(form->Picture1, Qt::LeftButton);
    QCOMPARE(closer->boxes.size(), 1);
    QCOMPARE(nativeControls(), QStringList());
}

void TestForm1::berechnenFailureFocusesFieldAtFault()
{
    typeFigures(*form, "0,5", "viel", "80", "1");
    typeInto(form->PR, QStringLiteral("1,2"));
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);

    QCOMPARE(closer->texts(), QStringList{QStringLiteral(
                                  "Bitte eine Zahl eingeben: Volumen % Alkohol des Getränkes")});
    QCOMPARE(form->PR->text(), QStringLiteral("1,2"));
    QTRY_COMPARE(QApplication::focusWidget(), form->VOL);
    QCOMPARE(form->VOL->selectedText(), QStringLiteral("viel"));
}

void TestForm1::messageBoxLooksRight()
{
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    QCOMPARE(closer->boxes.size(), 1);
    const MessageBoxCloser::Box box = closer->boxes.first();
    QCOMPARE(box.title, QStringLiteral("Tresomat"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.okButton);
    QVERIFY(box.modal);
}

void TestForm1::messageBoxOkButtonHasNoIcon()
{
    // Where the style puts icons on dialog buttons, the box's OK button still has none: finding
    // it in the icon theme would cost every start about 0.8 MB for the box built ahead. It is the
    // box's standard OK button, drawn in the application's style.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconsStyle); // the application takes it
    const auto restoreStyle = qScopeGuard([&styleName] { QApplication::setStyle(styleName); });
    QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).isNull());

    QWidget parent;
    MessageBox messageBox(&parent);
    messageBox.prepare();
    const auto *box = parent.findChild<QMessageBox *>();
    QVERIFY(box);
    const QAbstractButton *ok = box->button(QMessageBox::Ok);
    QVERIFY(ok);
    QVERIFY(ok->icon().isNull());
    QCOMPARE(ok->style(), QApplication::style());
}

void TestForm1::typingWarnsOnEveryChangeAboveThreshold()
{
    const QString warning = QStringLiteral("Versuchs mal mit abnehmen!");
    typeInto(form->KG, QStringLiteral("100"));
    QCOMPARE(closer->texts(), QStringList{warning});
    QTest::keyClick(form->KG, Qt::Key_0);
    QCOMPARE(closer->texts().size(), 2);
    QTest::keyClick(form->KG, Qt::Key_Backspace);
    QCOMPARE(closer->texts(), QStringList(3, warning));
    QTest::keyClick(form->KG, Qt::Key_Backspace); // "10"
    QTest::keyClick(form->KG, Qt::Key_Backspace); // "1"
    QTest::keyClick(form->KG, Qt::Key_Backspace); // ""
    QCOMPARE(closer->texts().size(), 3);

    typeInto(form->time, QStringLiteral("8,5"));
    QCOMPARE(closer->texts().last(), QStringLiteral("Du Dauersäufer"));
}

void TestForm1::typingWhatIsNotANumberShowsNothing()
{
    typeInto(form->L, QStringLiteral("-7"));
    typeInto(form->VOL, QStringLiteral("70 %"));
    typeInto(form->KG, QStringLiteral("1.500"));
    form->PR->setFocus();
    form->PR->insert(QStringLiteral("inf"));
    // Only "70" and "70 " (blanks around a number are allowed) are numbers above a threshold.
    QCOMPARE(closer->texts(), QStringList(2, QStringLiteral("Trink das besser nicht!")));
    QCOMPARE(form->VOL->text(), QStringLiteral("70 %"));
}

void TestForm1::typingGoesOnAfterAWarning()
{
    typeInto(form->KG, QStringLiteral("100"));
    // With no window manager to hand it back, the window takes the activation back itself
    // when its box closes, and the next key reaches the field that had the focus.
    QTRY_COMPARE(QApplication::activeWindow(), form);
    QCOMPARE(QApplication::focusWidget(), form->KG);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
    QCOMPARE(form->KG->text(), QStringLiteral("1000"));
    QCOMPARE(closer->texts().size(), 2);
}

void TestForm1::resultAboveFourWarnsInsideTheClick()
{
    typeFigures(*form, "3", "40", "50", "1");
    QVERIFY(closer->boxes.isEmpty());

    const QStringList expected{QStringLiteral("Call 112 for closer information")};
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    // No event loop has run since the click: the box was shown and closed inside it.
    QCOMPARE(closer->texts(), expected);
    QCOMPARE(form->PR->text(), QStringLiteral("13,37"));

    QTest::mouseClick(form->Berechnen, Qt::LeftButton); // same figures, same check
    QCOMPARE(closer->texts(), expected + expected);
}

void TestForm1::ratAndPictureShowTheirMessages()
{
    QTest::mouseClick(form->Picture1, Qt::LeftButton);
    QTest::mouseClick(form->Rat, Qt::LeftButton); // PR empty: below the threshold
    typeInto(form->PR, QStringLiteral("0,5"));
    QTest::mouseClick(form->Rat, Qt::LeftButton);
    typeInto(form->PR, QStringLiteral("0"));
    QTest::mouseClick(form->Rat, Qt::LeftButton);

    QCOMPARE(closer->texts(),
             QStringList({QStringLiteral("S A U F E N ! ! !"),
                          QStringLiteral("Noch darfst Du fahren..."),
                          QString::fromUtf8("Wenn du Spass dran hast, kannst du auch noch fahren. "
                                            "Aber lass dich nicht von den grünen Männern "
                                            "anhalten!")}));
    for (const MessageBoxCloser::Box &box : closer->boxes)
        QCOMPARE(box.title, QStringLiteral("Tresomat"));
}

void TestForm1::messageWhileABoxIsOpenGetsABoxOfItsOwn()
{
    // A screen reader presses the picture while a warning is open: its message comes in a box of
    // its own, and the warning is still there when that box has gone.
    closer.reset(); // the boxes are closed here, in their order
    QTimer watcher;
    QPointer<QMessageBox> warning;
    QElapsedTimer sinceWarning;
    bool pictureMessageDone = false;
    QStringList closed;
    connect(form->Picture1, &PictureBox::clicked, &watcher, [&] { pictureMessageDone = true; });
    connect(&watcher, &QTimer::timeout, &watcher, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!warning) {
            warning = box;
            sinceWarning.start();
            QAccessible::queryAccessibleInterface(form->Picture1)
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        } else if (box != warning || pictureMessageDone || sinceWarning.hasExpired(5000)) {
            closed.append(box->text());
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start(1);
    typeInto(form->KG, QStringLiteral("100"));
    QCOMPARE(closed, QStringList({QStringLiteral("S A U F E N ! ! !"),
                                  QStringLiteral("Versuchs mal mit abnehmen!")}));
}

void TestForm1::inputAsABoxClosesWaitsForItsHandler_data()
{
    // Keys as a user sends them at once: each box is closed with Return and the keys after it
    // come before the program is back from the box, in the window system's same batch (the
    // desktop) or at once after it (a browser), each to the window that has the keyboard then:
    // an open box, else the active window. Tab and Space as characters.
    QTest::addColumn<QString>("start"); // the control the first keys go to
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("afterEachBox");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    const QString weight = QStringLiteral("Versuchs mal mit abnehmen!");
    const QString call = QStringLiteral("Call 112 for closer information");
    QTest::newRow("a change that warns again")
        << "KG"
        << "81" << QStringList{"0", "5", ""} << QStringList(3, weight) << "KG"
        << "8105";
    QTest::newRow("keys that go on in the window")
        << "KG"
        << "81" << QStringList{"\t7", ""}
        << QStringList{weight, QStringLiteral("Das glaubst du doch wohl selber nicht!")} << "L"
        << "7";
    QTest::newRow("Berechnen pressed again")
        << "Berechnen"
        << " " << QStringList{" ", " ", ""} << QStringList(3, call) << "PR"
        << "13,37";
}

void TestForm1::inputAsABoxClosesWaitsForItsHandler()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, afterEachBox);
    QFETCH(QStringList, messages);
    QFETCH(QString, field);
    QFETCH(QString, text);

    closer.reset();                           // the boxes are closed here
    typeFigures(*form, "3", "40", "50", "1"); // 13,37 per mille
    if (FieldEdit *typedInto = form->field(start))
        typedInto->clear();
    const auto press = [this](QChar key) {
        QWindow *keyboard = QGuiApplication::modalWindow();
        if (!keyboard)
            keyboard = QGuiApplication::focusWindow();
        QTest::keyClick(keyboard ? keyboard : form->windowHandle(), key.toLatin1());
    };
    EachNewBox boxes([&](QMessageBox &) {
        press(u'\r');
        for (const QChar key : afterEachBox.value(boxes.shown.size() - 1))
            press(key);
    });
    form->findChild<QWidget *>(start)->setFocus();
    for (const QChar key : keys)
        press(key);

    QTRY_COMPARE(boxes.shown, messages);
    QTRY_COMPARE(form->field(field)->text(), text);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestForm1::textHeldForAFieldPressesTheButtonTheFocusMovedTo()
{
    // A browser hands the keys typed into a field to Qt as an input method's text, decided as the
    // key comes: a Tab and a Space typed at once as a box closes come as a key and as text for
    // the field. Once the Tab has moved on to Berechnen, the Space presses it.
    closer.reset();
    typeFigures(*form, "3", "40", "50", "");
    EachNewBox boxes([this, &boxes](QMessageBox &box) {
        QTest::keyClick(box.windowHandle(), Qt::Key_Return);
        if (boxes.shown.size() > 1)
            return;
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
        QInputMethodEvent space;
        space.setCommitString(QStringLiteral(" "));
        QCoreApplication::sendEvent(form->time, &space);
    });
    typeInto(form->time, QStringLiteral("9"));

    QTRY_COMPARE(form->PR->text(), QStringLiteral("12,81"));
    QCOMPARE(form->time->text(), QStringLiteral("9"));
    QTRY_COMPARE(boxes.shown, QStringList({QStringLiteral("Du Dauersäufer"),
                                           QStringLiteral("Call 112 for closer information")}));
}

void TestForm1::qtTextsAreGerman()
{
    // Qt's own texts, here a field's context menu, speak German like the window, from the
    // translation built into the program, not from a file on the machine.
    QTranslator translator;
    QVERIFY(QtTexts::installGerman(translator));
    const std::unique_ptr<QMenu> menu(form->KG->createStandardContextMenu());
    QVERIFY(!menu->actions().isEmpty());
    QVERIFY2(menu->actions().first()->text().startsWith(QStringLiteral("&Rückgängig")),
             qPrintable(menu->actions().first()->text()));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
