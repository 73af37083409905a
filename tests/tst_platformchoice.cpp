/*
 * Checks preferredPlatforms, which gets the user's choice and the two display names as arguments,
 * so the rows do not depend on the session in which the test runs.
 */
#include "platformchoice.h"

#include <QTest>

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void preferredPlatforms_data();
    void preferredPlatforms();
};

void TestPlatformChoice::preferredPlatforms_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("expected");

    // This is the one row with a non-empty answer: both displays are there and the user has named
    // nothing. The result is a list in Qt's notation, tried from left to right, so xcb comes
    // before wayland.
    QTest::newRow("Wayland session with XWayland")
        << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("xcb;wayland");
    QTest::newRow("Wayland only") << QByteArray() << QByteArray() << QByteArray("wayland-0")
                                  << QByteArray();
    QTest::newRow("X11 only") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray();
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // Both displays are set as in the first row, so it is the user's choice alone that empties the
    // answer.
    QTest::newRow("user names Wayland")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray();
    QTest::newRow("user names offscreen")
        << QByteArray("offscreen") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray();
}

void TestPlatformChoice::preferredPlatforms()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, expected);
    QCOMPARE(::preferredPlatforms(userChoice, x11Display, waylandDisplay), expected);
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
