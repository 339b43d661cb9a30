#include "SpeechVoice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Whatever the program writes on stderr meanwhile, kept in a file.
class CapturedStderr
{
public:
    explicit CapturedStderr(const QString &path)
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::fopen(qPrintable(path), "w+");
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        std::fclose(m_file);
    }
    QStringList lines() const
    {
        std::fflush(stderr);
        std::rewind(m_file);
        QByteArray text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            text.append(buffer, qsizetype(n));
        return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    int m_saved = -1;
    std::FILE *m_file = nullptr;
};

// A speech-dispatcher that takes connections and never answers, as a hung
// one does.
int hungService(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, qPrintable(path), sizeof address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
        qFatal("no socket at %s", qPrintable(path));
    return fd;
}

} // namespace

// The voice as the program has it, over Qt's speech-dispatcher engine, where
// speech-dispatcher cannot answer: the game's calls to it never wait, and a
// missing service is told once.
class TestSpeechVoice : public QObject
{
    Q_OBJECT

private slots:
    void neverWaits_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("lines");

        QTest::newRow("no service, none started") << "none" << 1;
        QTest::newRow("a service that never answers") << "hung" << 0;
    }

    void neverWaits()
    {
        QFETCH(QString, service);
        QFETCH(int, lines);

        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("speechd.sock"));
        const int listening = service == QLatin1String("hung") ? hungService(socket) : -1;
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket.toLocal8Bit());
        // libspeechd would start a server of its own where none answers.
        qputenv("SPEECHD_CMD", "/bin/false");
        CapturedStderr captured(dir.filePath(QStringLiteral("stderr")));
        {
            SpeechVoice voice;
            // A game's worth of rolls and draws, faster than any host; the
            // voice's calls alone are timed.
            QElapsedTimer timer;
            qint64 inCalls = 0;
            for (int i = 1; i <= 75; ++i) {
                timer.start();
                voice.stop();
                voice.say(QStringLiteral("B %1").arg(i));
                inCalls += timer.elapsed();
                QTest::qWait(20);
            }
            QVERIFY2(inCalls < 1000, qPrintable(QStringLiteral("%1 ms in the voice's calls").arg(inCalls)));
            if (lines > 0)
                QTRY_COMPARE_WITH_TIMEOUT(captured.lines().size(), lines, 10000);
            else
                QTest::qWait(1000);
        }
        const QStringList printed = captured.lines();
        QCOMPARE(printed.size(), lines);
        for (const QString &line : printed)
            QVERIFY2(line.startsWith(QLatin1String("tamakoro: the calls cannot be spoken aloud: ")), qPrintable(line));
        // The hung service stays as it is until the test ends: the voice has
        // left its thread waiting for it, as the program would.
        Q_UNUSED(listening);
    }
};

QTEST_GUILESS_MAIN(TestSpeechVoice)
#include "tst_speechvoice.moc"
