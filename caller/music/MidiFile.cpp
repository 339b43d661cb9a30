#include "MidiFile.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// FluidSynth keeps at most this many tracks of a file.
constexpr int MaxTracks = 128;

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
    // channel message of a valid track.
    template<typename Found>
    bool valid(Found found)
    {
        int running = 0;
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
                    return false;
                --m_pos; // a data byte under running status
                status = running;
            }
            if (status < 0xF0) {
                running = status;
                const int kind = status & 0xF0;
                int first = 0, second = 0;
                if (!dataByte(first) || (kind != 0xC0 && kind != 0xD0 && !dataByte(second)))
                    return false;
                found(tick, status, first, second);
            } else if (status == 0xFF) {
                running = 0;
                int type;
                quint32 length;
                if (!byte(type) || type >= 0x80 || !varLen(length) || length > quint32(m_end - m_pos))
                    return false;
                if (type == 0x51 && (length != 3 || be24(m_pos) == 0))
                    return false; // a tempo of zero stalls the player's clock
                m_pos += length;
                if (type == 0x2F)
                    return true; // end of track: the rest of the chunk is skipped
            } else if (status == 0xF0 || status == 0xF7) {
                running = 0;
                quint32 length;
                if (!varLen(length) || length > quint32(m_end - m_pos))
                    return false;
                m_pos += length;
            } else {
                return false; // system common and real-time bytes do not belong in a file
            }
        }
        return true;
    }

private:
    bool byte(int &value)
    {
        if (m_pos >= m_end)
            return false;
        value = m_data[m_pos++];
        return true;
    }

    bool dataByte(int &value)
    {
        return byte(value) && value < 0x80;
    }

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
        return false;
    }

    quint32 be24(qsizetype pos) const
    {
        return (quint32(m_data[pos]) << 16) | (quint32(m_data[pos + 1]) << 8) | m_data[pos + 2];
    }

    const uchar *m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

} // namespace

struct MidiFile::TimedEvent
{
    quint64 tick;
    int track;
    ProgramEvent event;
};

Music MidiFile::load(const QString &path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check below
    // then turns everything but a regular file away before any read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxSize) {
        bytes.resize(st.st_size);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    return parse(bytes);
}

Music MidiFile::parse(const QByteArray &bytes)
{
    QList<TimedEvent> timed;
    if (!walk(bytes, timed))
        return {};
    // In the order FluidSynth's player meets them: by time, and at the same
    // time by track.
    std::stable_sort(timed.begin(), timed.end(), [](const TimedEvent &a, const TimedEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    Music music{ bytes, {} };
    music.programs.reserve(timed.size());
    for (const TimedEvent &t : timed)
        music.programs.append(t.event);
    return music;
}

bool MidiFile::walk(const QByteArray &bytes, QList<TimedEvent> &events)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 14 || size > MaxSize || bytes.left(4) != "MThd" || be32(data + 4) != 6)
        return false;
    const int format = be16(data + 8);
    const int tracks = be16(data + 10);
    const int division = be16(data + 12);
    if (format > 2 || tracks < 1 || tracks > MaxTracks || (format == 0 && tracks != 1))
        return false;
    if (division == 0 || (division & 0x8000))
        return false; // FluidSynth plays no SMPTE time

    // FluidSynth mis-reads any other chunk before a track (it keeps the old
    // chunk name and reads on from there), so the tracks must come first.
    qsizetype pos = 14;
    for (int track = 0; track < tracks; ++track) {
        if (size - pos < 8 || bytes.mid(pos, 4) != "MTrk")
            return false;
        const quint32 length = be32(data + pos + 4);
        const qsizetype start = pos + 8;
        if (length > quint64(size - start))
            return false;
        pos = start + qsizetype(length);
        // Of the notes only the first of each channel counts: it tells
        // whether the channel sounds before its first program change.
        bool noted[16] = {};
        const auto found = [&](quint64 tick, int status, int first, int second) {
            const auto channel = quint8(status & 0x0F);
            const int kind = status & 0xF0;
            if (kind == 0x90 && second > 0 && !noted[channel]) {
                noted[channel] = true;
                events.append({ tick, track, { ProgramEvent::FirstNote, channel, 0 } });
            } else if (kind == 0xB0 && first == 0) {
                events.append({ tick, track, { ProgramEvent::BankSelect, channel, quint8(second) } });
            } else if (kind == 0xC0) {
                events.append({ tick, track, { ProgramEvent::ProgramChange, channel, quint8(first) } });
            }
        };
        if (!TrackReader(data, start, pos).valid(found))
            return false;
    }
    return true;
}
