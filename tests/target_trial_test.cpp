// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <fstream>
#include <memory>

#include "dialogs.hpp"
#include "fixtures.hpp"
#include "preset_file.hpp"
#include "target_trial_dialog.hpp"
#include "target_trial_view.hpp"
#include "tessvane.hpp"
#include "trial_file.hpp"
#include "trial_summary_dialog.hpp"

namespace tessvane {
namespace {

/// A clock the test moves by hand.
class HandClock : public TrialClock {
public:
    // Time stands still between the test's own steps, so the expected times can be exact to the
    // millisecond.
    std::int64_t now_ms() const override { return now; }
    std::int64_t now = 0;
};

// One level in all channels gives an even grey, enough to tell the dark candidate (40) from the
// light one (220).
Image plain_pattern(std::uint8_t level) {
    Image image(64);
    std::fill(image.rgb.begin(), image.rgb.end(), level);
    return image;
}

/// The names of the score's terms, as the window's trial file heads its columns.
std::vector<std::string> term_names() {
    // The names are taken from a default score because the numbers do not matter here. The
    // writer's columns and the expected header size both come from this list, so a new term needs
    // no change in these tests.
    std::vector<std::string> names;
    for (const ScoreTerm& term : score_terms(BlendScore{})) {
        names.push_back(term.name);
    }
    return names;
}

/// Two candidates on one photo, `per_pair` targets each, a 15 s limit.
TrialSetup small_setup(std::size_t per_pair) {
    TrialSetup setup;
    setup.observer = QStringLiteral("ana");
    setup.seed = 99;
    setup.candidates = {{QStringLiteral("dark"), "{\"template\": \"Woodland\"}", plain_pattern(40)},
                        {QStringLiteral("light"), "light.png", plain_pattern(220)}};
    // The photo is 4:3 like the 800 x 600 view, so it fills the view and a target's width can be
    // worked out from 800.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(90, 110, 60));
    // The last number of each score, 40 and 5, is what the kept records must carry as their score.
    BlendScore dark_score{3.0, 0.5, 1.0, 40.0};
    BlendScore light_score{20.0, 1.5, 0.2, 5.0};
    // The scores stand in the order of the candidates, dark first. Swapping one list without the
    // other would give each candidate the other's score.
    setup.photos = {{QStringLiteral("field.jpg"), photo, {dark_score, light_score}}};
    // The number of targets is candidates x photos x this: 2 x 1 x 1 = 2 with one per pair, 6 with
    // three.
    setup.per_pair = per_pair;
    return setup;
}

/// The view of a trial, shown at 800 x 600, its targets written to a file as the window does.
struct RunningTrial {
    explicit RunningTrial(TrialSetup setup)
        : clock(std::make_shared<HandClock>()),
          view(std::move(setup), clock),
          writer(folder / "ana.csv", term_names()),
          finished(&view, &TargetTrialView::finished) {
        // The record is appended during the signal itself, so it is in the file by the time the
        // click or clock step that ended the target returns. The lambda holds this object's
        // address, so a RunningTrial has to stay where it was built.
        QObject::connect(&view, &TargetTrialView::target_done, &view,
                         [this](const TrialRecord& record) { writer.append(record); });
        view.resize(800, 600);
        view.show();
        // Kept for the test to check: a QVERIFY here would leave the constructor but not the test
        // that called it.
        exposed = QTest::qWaitForWindowExposed(&view);
    }

    /// Moves the clock to `ms` and lets the view see it; a target that comes up is drawn.
    void at(std::int64_t ms) {
        // The order matters. The clock is set first, check_time then acts on the new time, and
        // repaint draws at once instead of waiting for the event loop. As a target is timed from
        // its first frame, that frame must be drawn while the clock still shows `ms`.
        clock->now = ms;
        view.check_time();
        view.repaint();
    }

    // The clock is not moved, so the click counts at whatever time was set last.
    void click(QPointF where) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, where.toPoint());
    }

    // Both results lie inside the 800 x 600 view. With a box 200 wide, a left edge beyond 50
    // leaves at least 30 pixels to the left of the point; otherwise the right edge is at most 250
    // and the point at most 270.
    QPointF beside_target() const {
        const QRectF box = view.target_box();
        // The corner of the box lies outside an ellipse; further out for a rectangle.
        return box.left() > 50 ? QPointF(box.left() - 20, box.center().y())
                               : QPointF(box.right() + 20, box.center().y());
    }

    // Reads the file back while the writer is still open, so the tests see what has reached the
    // disk, not what the view holds in memory.
    std::vector<TrialRecord> kept() const { return read_trial_file(writer.path()); }

    // Members are built in the order they are declared, and the later ones use the earlier: the
    // view needs the clock, the writer the folder, the spy the view. Keep that order. The folder
    // also comes first so that it is removed last, after the writer is gone.
    testing::TemporaryFolder folder;
    bool exposed = false;
    std::shared_ptr<HandClock> clock;
    TargetTrialView view;
    TrialFileWriter writer;
    // Holds one entry per emission; its first argument is true when the targets ran out and false
    // when the observer broke off.
    QSignalSpy finished;
};

/// Answers the window's questions from queues, without a modal dialog.
class QueuedDialogs : public Dialogs {
public:
    std::optional<std::filesystem::path> choose_save_file(QWidget*, const QString&,
                                                          const QString&,
                                                          const std::filesystem::path&,
                                                          const QString&) override {
        // Not used up by asking: the same path is given each time, and an unset one answers like a
        // cancelled dialog.
        return save;
    }
    std::optional<std::filesystem::path> choose_open_file(QWidget*, const QString&,
                                                          const QString&,
                                                          const std::filesystem::path&) override {
        // An empty queue answers like a cancelled dialog, so a question the test did not foresee
        // changes nothing instead of crashing.
        if (open.empty()) {
            return std::nullopt;
        }
        const std::filesystem::path path = open.front();
        open.pop_front();
        return path;
    }
    // Kept in order, so that a test can check both that nothing was complained about and what a
    // complaint said.
    void warn(QWidget*, const QString& message) override { warnings.push_back(message); }
    std::optional<QColor> choose_color(QWidget*, const QString&, const QColor&) override {
        return std::nullopt;
    }
    std::optional<ExportChoice> choose_export(QWidget*, const ExportChoice&) override {
        return std::nullopt;
    }
    std::optional<int> choose_cells(QWidget*, int, int) override { return std::nullopt; }

    // Presets and photos are both asked for through choose_open_file, so the paths must be queued
    // in the order the buttons are pressed.
    std::deque<std::filesystem::path> open;
    std::optional<std::filesystem::path> save;
    QStringList warnings;
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test but supplies the rows for the test of the same name without that ending.
class TargetTrialTest : public QObject {
    Q_OBJECT

private slots:
    void a_target_comes_after_the_fixation_and_its_time_from_the_first_frame();
    void hit_miss_and_timeout_are_kept_as_they_happen();
    void clicks_count_only_while_a_target_is_shown_data();
    void clicks_count_only_while_a_target_is_shown();
    void a_pause_gives_up_the_target_and_shows_it_again();
    void esc_twice_ends_the_trial_and_keeps_the_targets_done();
    void the_set_up_starts_only_a_complete_trial();
    void the_preview_menu_opens_a_trial_that_fills_the_screen();
};

void TargetTrialTest::a_target_comes_after_the_fixation_and_its_time_from_the_first_frame() {
    RunningTrial trial(small_setup(1));
    QVERIFY(trial.exposed);
    QCOMPARE(trial.view.total(), std::size_t{2});
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::fixation);
    QVERIFY(trial.view.target_box().isEmpty());
    // The limit is tested from both sides: one millisecond early the fixation still shows, and at
    // exactly FIXATION_MS the target is up.
    trial.at(FIXATION_MS - 1);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::fixation);
    trial.at(FIXATION_MS);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::searching);
    const QRectF box = trial.view.target_box();
    QVERIFY(!box.isEmpty());
    // Drawn at the chosen width of the photo, which fills 800 x 600 at its 4:3.
    QCOMPARE(box.width(), 0.25 * 800);
    QVERIFY(QRectF(0, 0, 800, 600).contains(box));
    // Sets the clock without at(), so no check or repaint comes between. The click itself has to
    // read the time: FIXATION_MS + 2345 less the first frame at FIXATION_MS gives 2345.
    trial.clock->now = FIXATION_MS + 2345;
    trial.click(box.center());
    const std::vector<TrialRecord> kept = trial.kept();
    QCOMPARE(kept.size(), std::size_t{1});
    QCOMPARE(kept[0].time_ms, std::int64_t{2345});
    QCOMPARE(kept[0].outcome, TrialOutcome::hit);
    QCOMPARE(kept[0].target_width, box.width());
    QCOMPARE(kept[0].screen_width, 800);
    QCOMPARE(kept[0].trial_seed, std::uint64_t{99});
    QCOMPARE(kept[0].index, std::uint64_t{1});
}

void TargetTrialTest::hit_miss_and_timeout_are_kept_as_they_happen() {
    RunningTrial trial(small_setup(1));
    trial.at(FIXATION_MS);
    // A click beside the target is counted but does not end it; both misses must turn up in the
    // record of the hit that follows.
    trial.click(trial.beside_target());
    trial.click(trial.beside_target());
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::searching);
    // The plain numbers in this test rest on FIXATION_MS being 1000: the target is up at 1000, so
    // a hit at 4000 took 3000. Another fixation time means new numbers here.
    trial.clock->now = 4000;
    trial.click(trial.view.target_box().center());
    QCOMPARE(trial.view.done(), std::size_t{1});

    // The second fixation starts at the hit, so its target comes up at 4000 + 1000 = 5000 and runs
    // out at 20000. At 19999 it must still be searched for.
    trial.at(4000 + FIXATION_MS);
    trial.at(5000 + 15000 - 1);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::searching);
    trial.at(5000 + 15000);
    QCOMPARE(trial.finished.size(), 1);
    // True because both targets were settled, although the last one by time-out.
    QCOMPARE(trial.finished.front().front().toBool(), true);

    const std::vector<TrialRecord> kept = trial.kept();
    QCOMPARE(kept.size(), std::size_t{2});
    QCOMPARE(kept[0].outcome, TrialOutcome::hit);
    QCOMPARE(kept[0].misses, std::int64_t{2});
    QCOMPARE(kept[0].time_ms, std::int64_t{3000});
    QCOMPARE(kept[1].outcome, TrialOutcome::timeout);
    QCOMPARE(kept[1].time_ms, std::int64_t{15000});
    QCOMPARE(kept[1].misses, std::int64_t{0});
    // Each candidate once, with its own score and terms.
    QVERIFY(kept[0].candidate != kept[1].candidate);
    // The test does not assume which candidate came first; it looks up the expected score by the
    // candidate's name.
    for (const TrialRecord& record : kept) {
        QCOMPARE(record.score, record.candidate == "dark" ? 40.0 : 5.0);
        QCOMPARE(record.terms.size(), term_names().size());
        QCOMPARE(record.photo, std::string("field.jpg"));
        QCOMPARE(record.observer, std::string("ana"));
    }
}

void TargetTrialTest::clicks_count_only_while_a_target_is_shown_data() {
    // Each row runs the test once with its own number: 0 clicks halfway through the fixation, 1
    // clicks after Esc has paused a shown target.
    QTest::addColumn<int>("moment");
    QTest::newRow("during the fixation") << 0;
    QTest::newRow("while paused") << 1;
}

void TargetTrialTest::clicks_count_only_while_a_target_is_shown() {
    QFETCH(int, moment);
    RunningTrial trial(small_setup(1));
    if (moment == 0) {
        trial.at(FIXATION_MS / 2);
    } else {
        trial.at(FIXATION_MS);
        QTest::keyClick(&trial.view, Qt::Key_Escape);
        QCOMPARE(trial.view.phase(), TargetTrialView::Phase::paused);
    }
    // The middle and two opposite corners, so that a view which wrongly took clicks would have to
    // record something wherever its target lies.
    for (const QPoint point : {QPoint(400, 300), QPoint(10, 10), QPoint(790, 590)}) {
        trial.click(point);
    }
    QCOMPARE(trial.view.done(), std::size_t{0});
    // A file no longer than its header proves that no record was written, not even one for a miss.
    QCOMPARE(std::filesystem::file_size(trial.writer.path()),
             trial_header(term_names()).size());
}

void TargetTrialTest::a_pause_gives_up_the_target_and_shows_it_again() {
    RunningTrial trial(small_setup(1));
    trial.at(FIXATION_MS);
    const QRectF box = trial.view.target_box();
    // A miss and two seconds of searching come before the pause, so that the end of the test can
    // show that neither is carried over.
    trial.click(trial.beside_target());
    trial.at(3000);
    QTest::keyClick(&trial.view, Qt::Key_Escape);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::paused);
    // However long the pause, no time-out.
    trial.at(60000);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::paused);
    // Space leads back to a new fixation that starts at 60000, not straight to the target. The
    // target is therefore up again at 60000 + FIXATION_MS.
    QTest::keyClick(&trial.view, Qt::Key_Space);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::fixation);
    trial.at(60000 + FIXATION_MS);
    // The same box: a pause must not move the target or swap it for the next one.
    QCOMPARE(trial.view.target_box(), box);
    trial.clock->now = 60000 + FIXATION_MS + 700;
    trial.click(box.center());
    const std::vector<TrialRecord> kept = trial.kept();
    QCOMPARE(kept.size(), std::size_t{1});
    // Timed from the target shown again; the miss before the pause went with it.
    QCOMPARE(kept[0].time_ms, std::int64_t{700});
    QCOMPARE(kept[0].misses, std::int64_t{0});
}

void TargetTrialTest::esc_twice_ends_the_trial_and_keeps_the_targets_done() {
    // Three per pair make six targets, so there are still some left when the trial is broken off.
    RunningTrial trial(small_setup(3));
    trial.at(FIXATION_MS);
    trial.clock->now = 2000;
    trial.click(trial.view.target_box().center());
    trial.at(2000 + FIXATION_MS);
    // The first Esc pauses and gives up the second target, the next one ends the trial. The target
    // given up leaves no record, so the file keeps the one hit.
    QTest::keyClick(&trial.view, Qt::Key_Escape);
    QTest::keyClick(&trial.view, Qt::Key_Escape);
    QCOMPARE(trial.view.phase(), TargetTrialView::Phase::finished);
    QCOMPARE(trial.finished.size(), 1);
    QCOMPARE(trial.finished.front().front().toBool(), false);
    QCOMPARE(trial.kept().size(), std::size_t{1});
    // Nothing moves after the end.
    trial.at(100000);
    trial.click(QPointF(400, 300));
    QCOMPARE(trial.kept().size(), std::size_t{1});
}

void TargetTrialTest::the_set_up_starts_only_a_complete_trial() {
    const testing::TemporaryFolder folder;
    QueuedDialogs dialogs;
    std::vector<TrialCandidate> first;
    first.push_back({QStringLiteral("Woodland 1"), "{}", plain_pattern(60)});
    TargetTrialDialog dialog(std::move(first), dialogs, folder.path(), 7, nullptr);
    QSignalSpy started(&dialog, &TargetTrialDialog::start_requested);
    auto* start = dialog.findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
    // The button is found by the text it shows. If no button says Start, the lambda falls back to
    // the first button found, and the checks then run on that one.
    const auto start_button = [&] {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Start")) {
                return button;
            }
        }
        return start;
    }();
    QVERIFY(!start_button->isEnabled());
    // The same name as the candidate already there but other settings, so the two must both stay
    // and be told apart by name.
    dialog.add_candidate({QStringLiteral("Woodland 1"), "{\"seed\": 2}", plain_pattern(90)});
    // No such file was written to the folder: adding a photo does not open it, and a complete
    // set-up counts as ready all the same.
    dialog.add_photo(folder / "field.jpg");
    // Two candidates and a photo are there; what is still lacking is the observer, filled in
    // below.
    QVERIFY(!dialog.ready());
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        // The field is recognised by being empty; fields that already hold text keep it.
        if (edit->text().isEmpty()) {
            edit->setText(QStringLiteral("ana"));
        }
    }
    QVERIFY(dialog.ready());
    QVERIFY(start_button->isEnabled());
    const TrialChoice choice = dialog.choice();
    QCOMPARE(choice.candidates.size(), std::size_t{2});
    // A second candidate of one name is told apart.
    QCOMPARE(choice.candidates[1].name, QStringLiteral("Woodland 1 (2)"));
    QCOMPARE(choice.per_pair, DEFAULT_TARGETS_PER_PAIR);
    QCOMPARE(choice.time_limit_seconds, DEFAULT_TIME_LIMIT_SECONDS);
    QCOMPARE(choice.seed, std::uint64_t{7});
    QTest::mouseClick(start_button, Qt::LeftButton);
    QCOMPARE(started.size(), 1);
}

void TargetTrialTest::the_preview_menu_opens_a_trial_that_fills_the_screen() {
    const testing::TemporaryFolder folder;
    SettingValues values;
    values.template_name = "Desert";
    values.seed = 12;
    values.color_count = 3;
    values.layers = 3;
    values.scale = 6.0;
    values.angular_strength = 0.2;
    save_preset_file(folder / "desert.json", values);
    QImage photo(480, 320, QImage::Format_RGB32);
    photo.fill(QColor(150, 130, 90));
    // Photo and preset must be on disk before the menu is used, as the window reads both from
    // there.
    QVERIFY(photo.save(QString::fromStdString((folder / "sand.png").string())));

    auto dialogs = std::make_unique<QueuedDialogs>();
    // Taken before the pointer is moved into the window. The object itself does not move, so the
    // test can still fill its queue and read its warnings as long as the window lives.
    QueuedDialogs& answers = *dialogs;
    answers.open = {folder / "desert.json", folder / "sand.png"};
    answers.save = folder / "ana.csv";
    QWidget root;
    Tessvane window(root, 5, std::move(dialogs));
    root.show();
    QAction* entry = nullptr;
    for (QAction* action : root.findChildren<QAction*>()) {
        // Compared by its beginning, so whatever follows in the menu text does not matter.
        if (action->text().startsWith(QStringLiteral("Find the Target"))) {
            entry = action;
        }
    }
    QVERIFY(entry != nullptr);
    // Returns with the set-up still open; a dialog that blocked here would keep the test from ever
    // pressing its buttons.
    entry->trigger();
    auto* set_up = root.findChild<TargetTrialDialog*>();
    QVERIFY(set_up != nullptr);
    const auto press = [&](const QString& text) {
        for (QPushButton* button : set_up->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        // Marks the test as failed but leaves only this lambda; the steps after the call still
        // run.
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    };
    // Takes desert.json from the queue, the next press takes sand.png, and the third is answered
    // with the save path.
    press(QStringLiteral("Add Files\u2026"));
    press(QStringLiteral("Add Photos\u2026"));
    press(QStringLiteral("Choose\u2026"));
    for (QLineEdit* edit : set_up->findChildren<QLineEdit*>()) {
        if (edit->text().isEmpty()) {
            edit->setText(QStringLiteral("ana"));
        }
    }
    QVERIFY2(answers.warnings.isEmpty(), qPrintable(answers.warnings.join('\n')));
    // One preset was added, yet there are two: the window put in a candidate of its own first. The
    // added one is named after its file without the ending.
    QCOMPARE(set_up->choice().candidates.size(), std::size_t{2});
    QCOMPARE(set_up->choice().candidates[1].name, QStringLiteral("desert"));
    // A photo that cannot be read: the set-up stays, with its choices, and says why.
    std::ofstream(folder / "broken.jpg") << "not a picture";
    set_up->add_photo(folder / "broken.jpg");
    // The broken photo was taken without complaint; it is Start that reads it, warns once and
    // opens no view.
    press(QStringLiteral("Start"));
    QCOMPARE(answers.warnings.size(), 1);
    QVERIFY2(answers.warnings.front().contains(QStringLiteral("broken.jpg")),
             qPrintable(answers.warnings.front()));
    QVERIFY(set_up->isVisible());
    QVERIFY(root.findChild<TargetTrialView*>() == nullptr);
    answers.warnings.clear();
    // The photos' list and its Remove come after the candidates'.
    set_up->findChildren<QListWidget*>().back()->setCurrentRow(1);
    // Several buttons read Remove, and the loop has no early end, so the last one found is kept:
    // the one for the photos. Row 1, chosen above, is broken.jpg, as sand.png was added first.
    QPushButton* remove_photo = nullptr;
    for (QPushButton* button : set_up->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Remove")) {
            remove_photo = button;
        }
    }
    QTest::mouseClick(remove_photo, Qt::LeftButton);
    QCOMPARE(set_up->choice().photos.size(), std::size_t{1});
    press(QStringLiteral("Start"));
    QVERIFY2(answers.warnings.isEmpty(), qPrintable(answers.warnings.join('\n')));
    QVERIFY(!set_up->isVisible());
    auto* view = root.findChild<TargetTrialView*>();
    QVERIFY(view != nullptr);
    QVERIFY(view->isFullScreen());
    // Two candidates on the one photo left, with five targets each.
    QCOMPARE(view->total(), std::size_t{10});
    // The file is there from the start, with its header.
    QVERIFY(std::filesystem::exists(folder / "ana.csv"));
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::keyClick(view, Qt::Key_Escape);
    // The view goes away in the event loop, after the key press has returned, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(root.findChild<TargetTrialView*>() == nullptr);
}

}  // namespace tessvane

// Supplies main with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tessvane::TargetTrialTest)
#include "target_trial_test.moc"
