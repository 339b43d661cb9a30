// A QtTest program whose cases end as the environment's OUTCOMES lists them
// (pass, fail or skip, separated by commas; "skip-all" skips in
// initTestCase), for the check of how the test scripts count QtTest's runs.
#include <QTest>

class Outcomes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (outcomes() == QStringList{ QStringLiteral("skip-all") })
            QSKIP("nothing to test with");
    }

    void cases_data()
    {
        QTest::addColumn<QString>("outcome");
        const QStringList all = outcomes();
        for (qsizetype i = 0; i < all.size(); ++i)
            QTest::addRow("%d %s", int(i), qPrintable(all[i])) << all[i];
    }

    void cases()
    {
        QFETCH(QString, outcome);
        if (outcome == u"skip")
            QSKIP("no server to test against");
        QCOMPARE(outcome, QStringLiteral("pass"));
    }

private:
    static QStringList outcomes() { return qEnvironmentVariable("OUTCOMES").split(u','); }
};

QTEST_APPLESS_MAIN(Outcomes)
#include "outcomes.moc"
