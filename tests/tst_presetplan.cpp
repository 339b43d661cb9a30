/*
 * Feeds short event lists to PresetPlan::make and checks both parts of the result: the set of
 * presets to load and the channels that sound before a program is chosen. The data rows give the
 * events in order with the expected outcome. The lookups are answered from a small fixed set, so
 * no soundfont file is read.
 */
#include "PresetPlan.h"

#include <QTest>

using Events = QList<ProgramEvent>;
using Presets = std::set<Preset>;
// QTest needs these declarations to carry the two types as column values.
Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(Presets)

namespace {

ProgramEvent note(int channel) { return { ProgramEvent::FirstNote, quint8(channel), 0 }; }
ProgramEvent bank(int channel, int value) { return { ProgramEvent::BankSelect, quint8(channel), quint8(value) }; }
ProgramEvent program(int channel, int value) { return { ProgramEvent::ProgramChange, quint8(channel), quint8(value) }; }

} // namespace

// Which presets a file selects, against a soundfont that has the piano and
// the violin in bank 0, a bank 8 violin and the drum kits 0 and 8.
class TestPresetPlan : public QObject
{
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<Presets>("presets");
        QTest::addColumn<QList<int>>("defaults");

        QTest::newRow("nothing") << Events{} << Presets{} << QList<int>{};
        QTest::newRow("a program change") << Events{ program(0, 40), note(0) } << Presets{ { 0, 40 } } << QList<int>{};
        // Order matters: the note comes first, so channel 3 needs 0:0 as its default, and the
        // later change adds 0:40 without replacing it.
        QTest::newRow("a note before any program change")
            << Events{ note(3), program(3, 40) } << Presets{ { 0, 0 }, { 0, 40 } } << QList<int>{ 3 };
        QTest::newRow("a bank select") << Events{ bank(0, 8), program(0, 40) } << Presets{ { 8, 40 } } << QList<int>{};
        QTest::newRow("a missing bank falls back to bank 0")
            << Events{ bank(0, 99), program(0, 40) } << Presets{ { 0, 40 } } << QList<int>{};
        // 0:77 is absent, so 0:0 stands in. Channel 1 is still not a default, because it did
        // receive a program change.
        QTest::newRow("a missing program falls back to the piano")
            << Events{ program(1, 77) } << Presets{ { 0, 0 } } << QList<int>{};
        QTest::newRow("drums play before a program change")
            << Events{ note(9) } << Presets{ { 128, 0 } } << QList<int>{ 9 };
        QTest::newRow("drums ignore bank selects") << Events{ bank(9, 8), program(9, 8) } << Presets{ { 128, 8 } }
                                                   << QList<int>{};
        QTest::newRow("a missing drum kit falls back to kit 0")
            << Events{ program(9, 50) } << Presets{ { 128, 0 } } << QList<int>{};
        // 8:40 exists in the set, so a bank leaking from channel 1 to channel 0 would show up
        // here.
        QTest::newRow("a bank select on another channel")
            << Events{ bank(1, 8), program(0, 40) } << Presets{ { 0, 40 } } << QList<int>{};
    }

    void plan()
    {
        QFETCH(Events, events);
        QFETCH(Presets, presets);
        QFETCH(QList<int>, defaults);
        const Presets soundFont{ { 0, 0 }, { 0, 40 }, { 8, 40 }, { 128, 0 }, { 128, 8 } };
        const PresetPlan plan = PresetPlan::make(events, [&](int b, int p) { return soundFont.count({ b, p }) != 0; });
        QCOMPARE(plan.presets, presets);
        // Goes through every channel, so a default flagged on a channel the row doesn't list fails
        // too.
        for (int channel = 0; channel < PresetPlan::MidiChannels; ++channel)
            QCOMPARE(plan.defaults[channel], defaults.contains(channel));
    }
};

QTEST_GUILESS_MAIN(TestPresetPlan)
#include "tst_presetplan.moc"
