/*
 * Reads a MIDI file into memory, checks its structure and collects the events that bear on which
 * presets each channel needs. load() takes the bytes of a regular file and hands them to parse(),
 * which has walk() check the header and then run one TrackReader over each track chunk. The reader
 * reports channel messages to a callback in walk(), which keeps a few kinds with their tick and
 * track so that parse() can merge the tracks into playing order. A refusal comes back as a
 * non-empty text and ends as an empty Music, with the text in `why` when the caller gave one.
 */
#include "MidiFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Does no bounds check, so four bytes must be known to be there. Each byte is widened first:
// shifted as an int, one of 0x80 or more would run into the sign bit.
quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

// Walks the events of one track chunk, [pos, end). Running status is kept
// only after channel messages, as the standard has it.
class TrackReader
{
public:
    TrackReader(const uchar *data, qsizetype pos, qsizetype end)
        : m_data(data), m_pos(pos), m_end(end) { }

    // Calls found(tick, status, first data byte, second data byte) for every
    // channel message of a valid track; false for an invalid one, and then
    // error() says why.
    template<typename Found>
    bool valid(Found found)
    {
        // Zero means no running status; it cannot be mistaken for a real one, as those start at
        // 0x80.
        int running = 0;
        // 64 bits, because one delta can reach 0x0FFFFFFF and seventeen of those would already
        // wrap 32 bits.
        quint64 tick = 0;
        while (m_pos < m_end) {
            quint32 delta;
            if (!varLen(delta))
                return false;
            tick += delta;
            int status;
            if (!byte(status))
                return false;
            if (status < 0x80) {
                if (running == 0)
                    return fail("a data byte without a status");
                // Stepping back lets dataByte() below read it again as the first argument. In 90
                // 3C 64 00 3E 64 the second event starts at 3E and takes status 90.
                --m_pos; // a data byte under running status
                status = running;
            }
            if (status < 0xF0) {
                running = status;
                const int kind = status & 0xF0;
                int first = 0, second = 0;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so
                // nothing more is read for them and `second` stays 0.
                if (!dataByte(first) || (kind != 0xC0 && kind != 0xD0 && !dataByte(second)))
                    return false;
                found(tick, status, first, second);
            } else if (status == 0xFF) {
                running = 0;
                int type;
                quint32 length;
                if (!byte(type) || !varLen(length))
                    return false;
                if (type >= 0x80)
                    return fail("a meta event of a type above 127");
                // m_pos never passes m_end, so the difference is not negative and the cast keeps
                // its value.
                if (length > quint32(m_end - m_pos))
                    return fail("an event longer than its track");
                // Has to follow the length check above: be24() reads three bytes unchecked, and
                // they lie inside the track only once a length of 3 has passed.
                if (type == 0x51 && (length != 3 || be24(m_pos) == 0))
                    return fail("a tempo of zero"); // it stalls the player's clock
                m_pos += length;
                if (type == 0x2F)
                    return true; // end of track: the rest of the chunk is skipped
            } else if (status == 0xF0 || status == 0xF7) {
                running = 0;
                quint32 length;
                if (!varLen(length))
                    return false;
                if (length > quint32(m_end - m_pos))
                    return fail("an event longer than its track");
                m_pos += length;
            } else {
                // Such bytes do not belong in a file.
                return fail("a system common or real-time byte");
            }
        }
        // A track that runs out exactly between two events is accepted without an end-of-track
        // event, and so is an empty one.
        return true;
    }

    const char *error() const { return m_error; }

private:
    // Returns false so that a check can record its reason and give up in one statement. Only the
    // pointer is kept, so the text must outlive the reader; the callers pass literals.
    bool fail(const char *error)
    {
        m_error = error;
        return false;
    }

    bool byte(int &value)
    {
        if (m_pos >= m_end)
            return fail("an event cut off by the end of its track");
        value = m_data[m_pos++];
        return true;
    }

    bool dataByte(int &value)
    {
        if (!byte(value))
            return false;
        return value < 0x80 || fail("a data byte above 127");
    }

    // Seven bits per byte, highest first, with the top bit set on all but the last: 83 60 gives 3
    // * 128 + 96 = 480. Stopping at four bytes keeps the result within 28 bits, so the shift loses
    // nothing.
    bool varLen(quint32 &value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int c;
            if (!byte(c))
                return false;
            value = (value << 7) | quint32(c & 0x7F);
            if (!(c & 0x80))
                return true;
        }
        return fail("a number longer than four bytes");
    }

    quint32 be24(qsizetype pos) const
    {
        return (quint32(m_data[pos]) << 16) | (quint32(m_data[pos + 1]) << 8) | m_data[pos + 2];
    }

    const uchar *m_data;
    qsizetype m_pos;
    qsizetype m_end;
    const char *m_error = "";
};

} // namespace

// Tick and track serve only to sort the events; parse() drops them afterwards.
struct MidiFile::TimedEvent
{
    quint64 tick;
    int track;
    ProgramEvent event;
};

Music MidiFile::load(const QString &path, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return Music{};
    };
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check below
    // then turns everything but a regular file away before any read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QStringLiteral("cannot open it (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray bytes;
    QString refusal;
    struct stat st;
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = QStringLiteral("not a regular file");
    } else if (st.st_size == 0) {
        refusal = QStringLiteral("empty");
    } else if (st.st_size > MaxSize) {
        refusal = QStringLiteral("larger than %1 MiB").arg(MaxSize / (1024 * 1024));
    } else {
        bytes.resize(st.st_size);
        qsizetype done = 0;
        // A read may return less than was asked for. If the file shrank since fstat(), read()
        // returns 0 and the loop ends; the truncation then drops the unfilled tail and parse()
        // judges what arrived.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0)
                refusal = QStringLiteral("cannot read it (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (!refusal.isEmpty())
        return refuse(refusal);
    return parse(bytes, why);
}

Music MidiFile::parse(const QByteArray &bytes, QString *why)
{
    QList<TimedEvent> timed;
    const QString refusal = walk(bytes, timed);
    if (!refusal.isEmpty()) {
        if (why)
            *why = refusal;
        return {};
    }
    // In the order FluidSynth's player meets them: by time, and at the same
    // time by track.
    std::stable_sort(timed.begin(), timed.end(), [](const TimedEvent &a, const TimedEvent &b) {
        // walk() appends track by track, so a later track's tick 480 can stand behind tick 960.
        // Events equal in both keys keep their file order, which leaves a bank select ahead of the
        // program change it precedes.
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    Music music{ bytes, {} };
    music.programs.reserve(timed.size());
    for (const TimedEvent &t : timed)
        music.programs.append(t.event);
    return music;
}

// On a refusal `events` may already hold those of earlier tracks; parse() discards them.
QString MidiFile::walk(const QByteArray &bytes, QList<TimedEvent> &events)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size > MaxSize)
        return QStringLiteral("larger than %1 MiB").arg(MaxSize / (1024 * 1024));
    // The size test comes first: it covers the 8 bytes of chunk head and 6 of header data read
    // here and below.
    if (size < 14 || bytes.left(4) != "MThd" || be32(data + 4) != 6)
        return QStringLiteral("not a standard MIDI file (no MThd header of 6 bytes)");
    const int format = be16(data + 8);
    const int tracks = be16(data + 10);
    const int division = be16(data + 12);
    if (format > 2)
        return QStringLiteral("format %1, where FluidSynth plays 0 to 2").arg(format);
    if (tracks < 1)
        return QStringLiteral("no tracks");
    if (tracks > MaxTracks)
        return QStringLiteral("%1 tracks, where FluidSynth plays %2 at most").arg(tracks).arg(MaxTracks);
    if (format == 0 && tracks != 1)
        return QStringLiteral("format 0 with %1 tracks, where it has one").arg(tracks);
    if (division == 0)
        return QStringLiteral("a time division of zero ticks");
    if (division & 0x8000)
        return QStringLiteral("SMPTE time division, which FluidSynth does not play");

    // FluidSynth mis-reads any other chunk before a track (it keeps the old
    // chunk name and reads on from there), so the tracks must come first.
    qsizetype pos = 14;
    for (int track = 0; track < tracks; ++track) {
        if (size - pos < 8 || bytes.mid(pos, 4) != "MTrk")
            return QStringLiteral("track %1 of %2 missing (another chunk or the end of the file in its place)")
                .arg(track + 1).arg(tracks);
        const quint32 length = be32(data + pos + 4);
        const qsizetype start = pos + 8;
        // Compared with what is left, in 64 bits, so a length near 4 GiB is refused before it
        // moves `pos`, which thus never exceeds `size`.
        if (length > quint64(size - start))
            return QStringLiteral("track %1 of %2 longer than the file").arg(track + 1).arg(tracks);
        // The next chunk is sought at the declared end, wherever the reader stops after an
        // end-of-track event.
        pos = start + qsizetype(length);
        // Of the notes only the first of each channel counts: it tells
        // whether the channel sounds before its first program change.
        bool noted[16] = {};
        const auto found = [&](quint64 tick, int status, int first, int second) {
            const auto channel = quint8(status & 0x0F);
            const int kind = status & 0xF0;
            // A note-on with velocity 0 is a note-off and does not count. `noted` starts afresh
            // for each track, so a channel used in two tracks gives two FirstNote events.
            if (kind == 0x90 && second > 0 && !noted[channel]) {
                noted[channel] = true;
                events.append({ tick, track, { ProgramEvent::FirstNote, channel, 0 } });
            } else if (kind == 0xB0 && first == 0) {
                // Controller 0 is the bank select's coarse half; `second` is the bank value.
                events.append({ tick, track, { ProgramEvent::BankSelect, channel, quint8(second) } });
            } else if (kind == 0xC0) {
                events.append({ tick, track, { ProgramEvent::ProgramChange, channel, quint8(first) } });
            }
        };
        TrackReader reader(data, start, pos);
        if (!reader.valid(found))
            return QStringLiteral("track %1 of %2: %3").arg(track + 1).arg(tracks).arg(QLatin1String(reader.error()));
    }
    // Bytes after the last declared track are not examined and do not refuse the file.
    return {};
}
