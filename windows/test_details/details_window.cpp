/*
 * Shows finished tests with their evidence and serial bytes, the log of board calls, the choice of
 * serial ports and Run All's progress in one window. The feed's row listener leads to addRow,
 * which stores the row in m_rows and lists it; choosing it leads to showRow, which fills the
 * evidence and the serial page. The log's listener only starts a short timer, and the timer
 * rebuilds CallLogModel, whose rows point into the log. Feed and log are both optional, and their
 * listeners capture objects of this window, so the destructor takes them back.
 */
#include "windows/test_details/details_window.h"

#include "kits/formkit/units.h"
#include "records/vocabulary.h"
#include "windows/test_details/details_text.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace details {

// The board calls as rows of a list: a row for each call and one beneath it for each
// register access, filtered by call and by test. Rebuilt from the log when asked, so the
// window never copies the log's entries.
class CallLogModel : public QAbstractListModel
{
public:
    // Only a reference to the log is kept, so the log must outlive the model.
    explicit CallLogModel(const calllog::BoardCallLog& log, QObject* parent)
        : QAbstractListModel(parent), m_log(log)
    {}

    // -1: every call, every test.
    void setFilter(int call, int test)
    {
        // Both numbers are stored before the one rebuild, so the list never shows a mix of the old
        // and the new filter.
        m_call = call;
        m_test = test;
        rebuild();
    }
    void rebuild()
    {
        // Every change to m_rows has to stay between beginResetModel and endResetModel, or an
        // attached view would go on using indexes of rows that are gone.
        beginResetModel();
        m_rows.clear();
        for (std::size_t i = 0; i < m_log.size(); ++i) {
            const calllog::Entry& e = m_log.at(i);
            // A negative filter lets everything through. A call that is filtered out takes its
            // register accesses with it, as they are added only further down.
            if ((m_call >= 0 && static_cast<int>(e.call) != m_call) ||
                (m_test >= 0 && e.test != m_test))
                continue;
            // The call's own row has access -1 and its accesses follow in order: entry 7 with two
            // accesses gives {7, -1}, {7, 0} and {7, 1}.
            m_rows.push_back({i, -1});
            for (int a = 0; a < e.accessCount; ++a)
                m_rows.push_back({i, a});
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has rows, so a valid parent has none.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Text is the only role served; for the others the empty value leaves the view its
        // defaults.
        if (role != Qt::DisplayRole || index.row() >= static_cast<int>(m_rows.size()))
            return {};
        const Row& row = m_rows[static_cast<std::size_t>(index.row())];
        const calllog::Entry& e = m_log.at(row.entry);
        // Twelve spaces set an access one character further in than the text of a call without a
        // test name, which follows nine characters of time and two spaces.
        if (row.access >= 0)
            return QStringLiteral("            ") +
                   QString::fromStdString(calllog::accessText(e.accesses[row.access]));
        const std::string& test = m_log.tests()[e.test];
        // The time is padded to nine characters with three decimals, so 12.5 becomes "   12.500"
        // and the calls line up under one another. A test with an empty name gets no brackets.
        return QStringLiteral("%1  %2%3")
            .arg(e.seconds, 9, 'f', 3)
            .arg(test.empty() ? QString()
                              : QStringLiteral("[%1] ").arg(QString::fromStdString(test)))
            .arg(QString::fromStdString(calllog::callText(e)));
    }
    QString text() const
    {
        // Goes through data(), so the text holds the filtered rows just as the list shows them.
        // Each line ends in a newline, and a list without rows gives an empty text.
        QStringList lines;
        for (int r = 0; r < rowCount(); ++r)
            lines << data(index(r), Qt::DisplayRole).toString();
        return lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n"));
    }

private:
    // One line of the list: the call's index in the log, and which of its accesses the line shows,
    // or -1 for the call itself.
    struct Row
    {
        std::size_t entry;
        int access;
    };
    const calllog::BoardCallLog& m_log;
    std::vector<Row> m_rows;
    // The filters in force, as a call's number and as an index into the log's tests(); -1 means no
    // filter.
    int m_call = -1;
    int m_test = -1;
};

namespace {

QFont fixedFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The box is created without a parent, so the caller has to put it into a layout or splitter,
// which then owns it.
QPlainTextEdit* readOnlyText(const QString& name)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFont(fixedFont());
    // Wrapping would break the columns of the byte dump and move the "^^" marker away from its
    // byte.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only text keeps its Copy and Select All, with their keys and context menu.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return edit;
}

// A portable rendering of a port choice: "" for the virtual cable.
QString portLabel(const serialports::PortInfo& port)
{
    return QString::fromStdString(serialports::describe(port));
}

} // namespace

// The Qt::Window flag keeps this a window of its own even when a parent owns it. The pages are
// built before the listeners are set, because addRow and showProgress use the widgets the building
// creates.
DetailsWindow::DetailsWindow(DetailsDeps deps, QWidget* parent)
    : QWidget(parent, Qt::Window), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("TestDetails"));
    setWindowTitle(QStringLiteral("Test Details"));
    formkit::useClassicColours(this);

    auto* layout = new QVBoxLayout(this);
    // Run All's progress, in words large enough to read from a step back.
    m_progressTitle = new QLabel;
    m_progressTitle->setObjectName(QStringLiteral("lblProgress"));
    QFont big = m_progressTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_progressTitle->setFont(big);
    m_progressTask = new QLabel;
    m_progressTask->setObjectName(QStringLiteral("lblOperatorTask"));
    QFont task = m_progressTask->font();
    task.setPointSizeF(task.pointSizeF() * 1.4);
    m_progressTask->setFont(task);
    m_progressTask->setWordWrap(true);
    layout->addWidget(m_progressTitle);
    layout->addWidget(m_progressTask);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabsDetails"));
    m_tabs->setAccessibleName(QStringLiteral("Details"));
    m_tabs->addTab(buildResults(), QStringLiteral("Results"));
    m_tabs->addTab(buildSerial(), QStringLiteral("Serial bytes"));
    // Without a log the page is left out, and the members that buildCalls sets are then used by
    // nothing, as their handlers are connected only there.
    if (m_deps.callLog)
        m_tabs->addTab(buildCalls(), QStringLiteral("Board calls"));
    m_tabs->addTab(buildPorts(), QStringLiteral("Ports"));
    layout->addWidget(m_tabs, 1);

    auto* quit = new QAction(QStringLiteral("Quit"), this);
    // Ctrl+Q, beside whatever key the platform names for quitting (the offscreen one none).
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    // The platform's own list may hold Ctrl+Q already; the check keeps it from being listed twice.
    if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcuts(quitKeys);
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (m_deps.quit)
            m_deps.quit();
    });
    // The action is in no menu, so adding it to the window is what makes its shortcuts work.
    addAction(quit);

    m_progressTimer = new QTimer(this);
    // The feed reports only changes of stage, so the timer redraws the elapsed seconds in between,
    // four times a second while Run All is under way.
    m_progressTimer->setInterval(250);
    connect(m_progressTimer, &QTimer::timeout, this, &DetailsWindow::showProgress);
    if (m_deps.feed) {
        m_deps.feed->setRowListener([this](const ResultRow& row) { addRow(row); });
        m_deps.feed->setProgressListener([this](const Progress& progress) {
            if (progress.running)
                m_progressTimer->start();
            else
                m_progressTimer->stop();
            // Called at once, so a new stage or the end of the run shows without waiting for the
            // next tick.
            showProgress();
        });
    }
    // The listener hears only of later changes, so the labels get their first text here.
    showProgress();
    resize(760, 520);
}

DetailsWindow::~DetailsWindow()
{
    // The feed and the log outlive the window.
    if (m_deps.feed) {
        // The listeners capture this window, so a row or a progress change reported after it has
        // gone would reach a destroyed object.
        m_deps.feed->setRowListener({});
        m_deps.feed->setProgressListener({});
    }
    if (m_deps.callLog)
        m_deps.callLog->setListener({});
}

QWidget* DetailsWindow::buildResults()
{
    auto* page = new QSplitter(Qt::Vertical);
    page->setAccessibleName(QStringLiteral("Results and evidence"));
    m_results = new QTreeWidget;
    m_results->setObjectName(QStringLiteral("lstResults"));
    m_results->setAccessibleName(QStringLiteral("Results"));
    m_results->setRootIsDecorated(false);
    m_results->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Test"),
                                QStringLiteral("Verdict"), QStringLiteral("Reason"),
                                QStringLiteral("Duration")});
    // Otherwise Duration, the last column, would take the spare width that is meant for the
    // reason.
    m_results->header()->setStretchLastSection(false);
    // The short columns as wide as what they hold, the reason the rest: at their default
    // width they left the reason's heading cut off in a narrow window.
    for (const int column : {0, 1, 2, 4})
        m_results->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_results->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The actions added to the list further down become its context menu, so Copy and Select All
    // need no menu of their own.
    m_results->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy"), m_results);
    copy->setShortcut(QKeySequence::Copy);
    // Limited to the list having the focus, so the same keys still copy from the evidence box when
    // that has it.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        QStringList lines;
        for (QTreeWidgetItem* item : m_results->selectedItems()) {
            QStringList cells;
            for (int c = 0; c < m_results->columnCount(); ++c)
                cells << item->text(c);
            // Tabs between cells let the copied rows paste into a spreadsheet as columns.
            lines << cells.join(QLatin1Char('\t'));
        }
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
    auto* selectAll = new QAction(QStringLiteral("Select All"), m_results);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, m_results, &QTreeWidget::selectAll);
    m_results->addActions({copy, selectAll});
    connect(m_results, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The current item is null when the list has none, and there is then no row to show.
        if (item)
            showRow(item->data(0, Qt::UserRole).toInt());
    });
    // A row chosen by selection alone (assistive technology selects, it does not move the
    // current row) shows its evidence as well.
    connect(m_results, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> chosen = m_results->selectedItems();
        // When the one selected row is also the current one, the handler above shows it. With
        // several rows selected the evidence stays as it is.
        if (chosen.size() == 1 && chosen.front() != m_results->currentItem())
            showRow(chosen.front()->data(0, Qt::UserRole).toInt());
    });

    m_evidence = readOnlyText(QStringLiteral("txtEvidence"));
    m_evidence->setAccessibleName(QStringLiteral("Evidence"));
    m_evidence->setPlainText(QStringLiteral("Select a result to see its evidence."));
    page->addWidget(m_results);
    page->addWidget(m_evidence);
    return page;
}

QWidget* DetailsWindow::buildSerial()
{
    auto* page = new QWidget;
    page->setAccessibleName(QStringLiteral("Serial bytes page"));
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Run:"));
    m_serialRun = new QComboBox;
    m_serialRun->setObjectName(QStringLiteral("cboSerialRun"));
    m_serialRun->setAccessibleName(QStringLiteral("Serial run"));
    label->setBuddy(m_serialRun);
    auto* copy = new QPushButton(QStringLiteral("Copy as Text"));
    copy->setObjectName(QStringLiteral("btnCopyBytes"));
    row->addWidget(label);
    row->addWidget(m_serialRun, 1);
    row->addWidget(copy);
    layout->addLayout(row);
    m_bytes = readOnlyText(QStringLiteral("txtSerialBytes"));
    m_bytes->setAccessibleName(QStringLiteral("Serial bytes"));
    m_bytes->setPlainText(QStringLiteral("Select a serial result to see its bytes."));
    layout->addWidget(m_bytes, 1);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_bytes->toPlainText()); });
    connect(m_serialRun, &QComboBox::currentIndexChanged, this, [this](int run) {
        const QTreeWidgetItem* item = m_results->currentItem();
        // A combo box reports index -1 when nothing in it is chosen.
        if (!item || run < 0)
            return;
        const ResultRow& r = m_rows[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())];
        if (run < r.serialBytes.size())
            m_bytes->setPlainText(
                serialBytesText(r.serialBytes[run].sent, r.serialBytes[run].received));
    });
    return page;
}

QWidget* DetailsWindow::buildCalls()
{
    auto* page = new QWidget;
    page->setAccessibleName(QStringLiteral("Board calls page"));
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    m_callFilter = new QComboBox;
    m_callFilter->setObjectName(QStringLiteral("cboCallFilter"));
    m_callFilter->setAccessibleName(QStringLiteral("Call"));
    // Each entry carries its filter value as data, -1 for no filter, and applyCallFilter reads
    // that instead of the entry's position.
    m_callFilter->addItem(QStringLiteral("Every call"), -1);
    for (int c = 0; c < calllog::kCallCount; ++c)
        m_callFilter->addItem(QString::fromLatin1(calllog::callName(static_cast<calllog::Call>(c))),
                              c);
    m_testFilter = new QComboBox;
    m_testFilter->setObjectName(QStringLiteral("cboTestFilter"));
    m_testFilter->setAccessibleName(QStringLiteral("Test"));
    m_testFilter->addItem(QStringLiteral("Every test"), -1);
    auto* save = new QPushButton(QStringLiteral("Save as Text..."));
    save->setObjectName(QStringLiteral("btnSaveCalls"));
    row->addWidget(m_callFilter);
    row->addWidget(m_testFilter);
    row->addStretch(1);
    row->addWidget(save);
    layout->addLayout(row);

    m_callModel = new CallLogModel(*m_deps.callLog, this);
    m_calls = new QListView;
    m_calls->setObjectName(QStringLiteral("lstCalls"));
    m_calls->setAccessibleName(QStringLiteral("Board calls"));
    m_calls->setFont(fixedFont());
    // Every row is one line in one font, so the view can measure a single row instead of each one
    // of a long log.
    m_calls->setUniformItemSizes(true);
    m_calls->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_calls->setModel(m_callModel);
    layout->addWidget(m_calls, 1);

    // Connected only after both boxes have their first entry: adding it changes the current index,
    // which would otherwise apply a filter while the page is half built.
    connect(m_callFilter, &QComboBox::currentIndexChanged, this, &DetailsWindow::applyCallFilter);
    connect(m_testFilter, &QComboBox::currentIndexChanged, this, &DetailsWindow::applyCallFilter);
    connect(save, &QPushButton::clicked, this, &DetailsWindow::saveCalls);

    // Calls come in bursts (a display step, a poll tick): the list follows four times a
    // second, not at every call, so a long test's calls never slow the window.
    auto* follow = new QTimer(this);
    // Single shot, and started by the log's listener only when it is not already running. Calls
    // logged every 10 ms thus give one rebuild after 250 ms; restarting it at each call would put
    // the rebuild off until the burst is over.
    follow->setSingleShot(true);
    follow->setInterval(250);
    connect(follow, &QTimer::timeout, this, [this] {
        // Read before the rebuild, which changes the scroll range. Only a list that stood at its
        // end follows the new calls, so a reader who scrolled up is not pulled down; a list too
        // short to scroll counts as at its end.
        const bool atEnd =
            m_calls->verticalScrollBar() == nullptr ||
            m_calls->verticalScrollBar()->value() == m_calls->verticalScrollBar()->maximum();
        const std::vector<std::string>& tests = m_deps.callLog->tests();
        for (int t = m_testFilter->count() - 1; t < static_cast<int>(tests.size()); ++t) {
            if (t > 0)
                m_testFilter->addItem(QString::fromStdString(tests[static_cast<std::size_t>(t)]),
                                      t);
        }
        m_callModel->rebuild();
        if (atEnd)
            m_calls->scrollToBottom();
    });
    m_deps.callLog->setListener([follow](const calllog::Entry&) {
        if (!follow->isActive())
            follow->start();
    });
    // Shows the calls logged before this window existed; the listener reports only later ones.
    m_callModel->rebuild();
    return page;
}

QWidget* DetailsWindow::buildPorts()
{
    auto* page = new QWidget;
    page->setAccessibleName(QStringLiteral("Ports page"));
    auto* layout = new QVBoxLayout(page);
    // p counts from 0, while the labels, object names and choosePort count the ports from 1.
    for (int p = 0; p < 2; ++p) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("COM%1:").arg(p + 1));
        m_port[p] = new QComboBox;
        m_port[p]->setObjectName(QStringLiteral("cboCom%1").arg(p + 1));
        m_port[p]->setAccessibleName(QStringLiteral("COM%1").arg(p + 1));
        // The box's width follows the fixed length of 40 characters, not its entries, so a long
        // device name cannot widen the window.
        m_port[p]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_port[p]->setMinimumContentsLength(40);
        label->setBuddy(m_port[p]);
        row->addWidget(label);
        row->addWidget(m_port[p], 1);
        layout->addLayout(row);
        // activated comes only from a choice the user makes, so refreshPorts can refill the boxes
        // and set their index without choosing a port.
        connect(m_port[p], &QComboBox::activated, this, [this, p](int index) {
            if (m_deps.choosePort)
                m_deps.choosePort(p + 1, m_port[p]->itemData(index).toString());
            m_portNote->setText(QStringLiteral("COM%1 is now %2: from the next test on.")
                                    .arg(p + 1)
                                    .arg(m_port[p]->itemText(index)));
        });
    }
    auto* refresh = new QPushButton(QStringLiteral("Look Again"));
    refresh->setObjectName(QStringLiteral("btnRefreshPorts"));
    connect(refresh, &QPushButton::clicked, this, &DetailsWindow::refreshPorts);
    m_portNote = new QLabel;
    m_portNote->setObjectName(QStringLiteral("lblPortNote"));
    m_portNote->setWordWrap(true);
    // Never empty: an empty label reads as nothing at all.
    m_portNote->setText(QStringLiteral("A port chosen applies from the next test on."));
    layout->addWidget(refresh, 0, Qt::AlignLeft);
    layout->addWidget(m_portNote);
    layout->addStretch(1);
    // Needs both boxes to exist, so it runs after the loop.
    refreshPorts();
    return page;
}

// Refills both boxes from the ports present now and keeps each one's choice. It serves the first
// filling as well as the button.
void DetailsWindow::refreshPorts()
{
    const std::vector<serialports::PortInfo> ports =
        m_deps.listPorts ? m_deps.listPorts() : std::vector<serialports::PortInfo>{};
    for (int p = 0; p < 2; ++p) {
        QComboBox* box = m_port[p];
        // Must be read before the box is cleared. An empty box is being filled for the first time
        // and takes its choice from the window's dependencies; later the box's own current entry
        // counts.
        const QString chosen =
            box->count() > 0 ? box->currentData().toString() : (p == 0 ? m_deps.com1 : m_deps.com2);
        box->clear();
        box->addItem(m_deps.virtualCable ? QStringLiteral("The virtual cable")
                                         : QStringLiteral("Nothing"),
                     QString());
        for (const serialports::PortInfo& port : ports)
            box->addItem(portLabel(port), QString::fromStdString(port.path));
        // Looked up by path, not by position, as the list may have changed. With two ports listed
        // the entries are 0 to 2, so a chosen device missing from them is added as 3 and stays
        // chosen.
        int index = box->findData(chosen);
        if (index < 0) {
            // A device named on the command line that the list does not show.
            box->addItem(chosen, chosen);
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
    }
}

// Stores the row and lists it. The item gets only the row's index, so showRow can reach the full
// evidence and bytes later.
void DetailsWindow::addRow(const ResultRow& row)
{
    m_rows.push_back(row);
    // Rows are only ever appended to m_rows, so the index stays right although each new item goes
    // in at the top: the first row keeps 0 while its item moves down.
    const int index = static_cast<int>(m_rows.size() - 1);
    auto* item = new QTreeWidgetItem;
    const QString reason =
        !row.stage.reason.isEmpty() ? row.stage.reason : records::failureReason(row.stage);
    item->setText(0, row.finishedAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    item->setText(1, row.test);
    item->setText(2, records::titleOf(row.stage.verdict));
    item->setText(3, reason);
    item->setText(4, row.stage.durationSeconds
                         ? QStringLiteral("%1 s").arg(*row.stage.durationSeconds, 0, 'f', 1)
                         : QString());
    item->setData(0, Qt::UserRole, index);
    // The full reason, for when the column is too narrow to show it.
    item->setToolTip(3, reason);
    // The newest at the top.
    m_results->insertTopLevelItem(0, item);
}

// Fills the evidence box and the serial page from one stored row. The index must be one that
// addRow gave out; it is not checked.
void DetailsWindow::showRow(int index)
{
    const ResultRow& row = m_rows[static_cast<std::size_t>(index)];
    m_evidence->setPlainText(row.test + QLatin1Char('\n') + evidenceText(row.stage));
    // Clearing and refilling the box changes its current index, and with signals on, its handler
    // would write a dump while the list is still incomplete.
    m_serialRun->blockSignals(true);
    m_serialRun->clear();
    for (const SerialBytes& run : row.serialBytes)
        m_serialRun->addItem(QStringLiteral("COM%1 at %2 baud").arg(run.port).arg(run.baud));
    m_serialRun->blockSignals(false);
    // Says so in the box, so the bytes of the row shown before do not stay under this one.
    if (row.serialBytes.isEmpty()) {
        m_bytes->setPlainText(QStringLiteral("%1 sent no bytes.").arg(row.test));
        return;
    }
    // The first run that went wrong, else the first.
    int shown = 0;
    for (int r = 0; r < row.serialBytes.size(); ++r) {
        // Compares length as well as content, so a run that lost bytes counts as wrong. If the
        // second of three runs is the first to differ, shown is 1.
        if (row.serialBytes[r].sent != row.serialBytes[r].received) {
            shown = r;
            break;
        }
    }
    // The first entry added is already current, so setting index 0 raises no signal. The dump is
    // therefore written below instead of being left to the box's handler.
    m_serialRun->setCurrentIndex(shown);
    m_bytes->setPlainText(
        serialBytesText(row.serialBytes[shown].sent, row.serialBytes[shown].received));
}

void DetailsWindow::showProgress()
{
    // Without a feed this is a default Progress, which is not running, so the lines past the early
    // return can use the feed without another check.
    const Progress progress = m_deps.feed ? m_deps.feed->progress() : Progress{};
    if (!progress.running) {
        m_progressTitle->setText(QStringLiteral("No Run All under way"));
        // Never empty: an empty label reads as nothing at all.
        m_progressTask->setText(QStringLiteral("Run All's steps show here as it runs."));
        return;
    }
    // Never below zero, even if the clock reads earlier than the stage's start.
    const double ran = std::max(0.0, m_deps.feed->seconds() - progress.stageStartedAt);
    // Whole seconds only. A Button stage begun at 12.0 and drawn at 15.4 reads as 3 s, and its
    // limit of 5.2 as 5 s.
    m_progressTitle->setText(QStringLiteral("Run All, stage %1 of 5: %2 (%3 s of at most %4 s)")
                                 .arg(stagePlace(progress.stage))
                                 .arg(records::shortTitleOf(progress.stage))
                                 .arg(ran, 0, 'f', 0)
                                 .arg(stageMostSeconds(progress.stage), 0, 'f', 0));
    m_progressTask->setText(operatorTask(progress.stage));
}

// Either box leads here and both are read, so the call filter and the test filter always apply
// together.
void DetailsWindow::applyCallFilter()
{
    m_callModel->setFilter(m_callFilter->currentData().toInt(),
                           m_testFilter->currentData().toInt());
}

// Writes the calls that pass the current filter to a file the user picks; an empty path means the
// dialog was cancelled.
void DetailsWindow::saveCalls()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Board Calls"),
                                                      QStringLiteral("board-calls.txt"),
                                                      QStringLiteral("Text files (*.txt)"));
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and replaces it only on commit, so a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    // Taken after the dialog closes, so calls listed while it was open are included.
    const QByteArray text = m_callModel->text().toUtf8();
    // The steps run in this order and stop at the first that fails. A short write counts as a
    // failure too, and commit is then never reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        QMessageBox::warning(
            this, QStringLiteral("Test Details"),
            QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
}

} // namespace details
