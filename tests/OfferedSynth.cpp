#include "OfferedSynth.h"

#include <QObject>

#include <cstring>
#include <mutex>

extern "C" QObject *__real__Z14loadModuleRootRK7QStringPKcPS_(const QString &path, const char *iid, QString *why);

namespace {

// Guards the offers and their state, which the music thread reads.
std::mutex lock;
OfferedSynth *answering = nullptr; // lock

// The root object of the offered module: it hands out the offer's engine.
class OfferedRoot : public QObject, public SynthFactory
{
    Q_OBJECT
    Q_INTERFACES(SynthFactory)

public:
    std::unique_ptr<SynthEngine> create() const override { return std::exchange(engine, nullptr); }

    mutable std::unique_ptr<SynthEngine> engine;
};

} // namespace

OfferedSynth::OfferedSynth()
    : m_kind(Kind::Nothing)
{
    std::lock_guard guard(lock);
    m_before = std::exchange(answering, this);
}

OfferedSynth::OfferedSynth(std::unique_ptr<SynthEngine> engine)
    : m_kind(Kind::Engine)
    , m_engine(std::move(engine))
{
    std::lock_guard guard(lock);
    m_before = std::exchange(answering, this);
}

OfferedSynth::OfferedSynth(const QString &path)
    : m_kind(Kind::Path)
    , m_path(path)
{
    std::lock_guard guard(lock);
    m_before = std::exchange(answering, this);
}

OfferedSynth::~OfferedSynth()
{
    std::lock_guard guard(lock);
    answering = m_before;
}

bool OfferedSynth::asked() const
{
    std::lock_guard guard(lock);
    return m_asked;
}

bool OfferedSynth::found() const
{
    std::lock_guard guard(lock);
    return m_found;
}

// Called with the lock held.
QObject *OfferedSynth::load(const char *iid, QString *why)
{
    m_asked = true;
    QObject *root = nullptr;
    switch (m_kind) {
    case Kind::Nothing:
        *why = QStringLiteral("no synthesizer module in this test");
        break;
    case Kind::Engine: {
        // Made once, on the first load's thread; it lives as long as the
        // program, as a loaded module's root does.
        static OfferedRoot *offered = new OfferedRoot;
        offered->engine = std::move(m_engine);
        root = offered;
        break;
    }
    case Kind::Path:
        root = __real__Z14loadModuleRootRK7QStringPKcPS_(m_path, iid, why);
        break;
    }
    m_found = root != nullptr;
    return root;
}

// loadModuleRoot(const QString &, const char *, QString *), as the linker names it.
extern "C" QObject *__wrap__Z14loadModuleRootRK7QStringPKcPS_(const QString &path, const char *iid, QString *why)
{
    {
        std::lock_guard guard(lock);
        if (answering && std::strcmp(iid, qobject_interface_iid<SynthFactory *>()) == 0)
            return answering->load(iid, why);
    }
    return __real__Z14loadModuleRootRK7QStringPKcPS_(path, iid, why);
}

#include "OfferedSynth.moc"
