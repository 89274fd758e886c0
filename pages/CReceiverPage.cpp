/*
 * Lays out the receiver form and passes what the user does there on as signals; no port is read or
 * written here. Choices of family, speed and output, and clicks on Identify, are forwarded
 * straight from the controls, while a typed command goes through OnCommandSend. Results come back
 * through the Show... methods, which only replace label or box text. A command makes a round trip:
 * CommandEntered goes out, then CommandSent files the text in the history or CommandRefused marks
 * the field. The combo boxes themselves hold the choices and the history, so there is no second
 * copy to keep in step.
 */
#include "pages/CReceiverPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/CPosixSerialLayer.h"

namespace {

// Selected by the constructor through SetSpeedChoice; were it not among the listed bauds, the box
// would stay on Auto, its first item.
constexpr int kDefaultBaud = 9600;
// Enforced by the combo box: a 51st command inserted at the front pushes the oldest off the end.
constexpr int kHistorySize = 50;
// A command refused: dark red on a pale red field.
const char* kRefusedStyle = "color: #a00000; background-color: #ffe4e4;";

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // receiver text is never markup
    return label;
}

}  // namespace

CReceiverPage::CReceiverPage(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("ReceiverPage"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);

    m_familyCombo = new QComboBox(this);
    m_familyCombo->setObjectName(QStringLiteral("familyCombo"));
    // Added without item data, which is how FamilyChoice tells it from a real family.
    m_familyCombo->addItem(QStringLiteral("Auto"));
    for (ReceiverFamily family : kAllFamilies) {
        // The name is passed with its length, so it need not end in a zero. The enum value goes
        // along as an int for FamilyChoice and SetFamilyChoice.
        m_familyCombo->addItem(QString::fromLatin1(FamilyName(family).data(),
                                                   static_cast<int>(FamilyName(family).size())),
                               static_cast<int>(family));
    }
    m_detectedLabel = PlainLabel(QString(), this);
    m_detectedLabel->setObjectName(QStringLiteral("detectedLabel"));
    m_identifyButton = new QPushButton(QStringLiteral("Identify"), this);
    m_identifyButton->setObjectName(QStringLiteral("identifyButton"));
    // Inside a dialog an auto-default button can be pressed by Enter, which here belongs to the
    // command field.
    m_identifyButton->setAutoDefault(false);

    m_speedCombo = new QComboBox(this);
    m_speedCombo->setObjectName(QStringLiteral("speedCombo"));
    // Auto carries 0 as its speed, so SpeedChoice returns 0 for it and SetSpeedChoice(0) selects
    // it.
    m_speedCombo->addItem(QStringLiteral("Auto"), 0);
    for (int baud : CPosixSerialLayer::Bauds()) {
        m_speedCombo->addItem(QString::number(baud), baud);
    }
    m_speedLabel = PlainLabel(QString(), this);
    m_speedLabel->setObjectName(QStringLiteral("speedLabel"));

    m_versionsEdit = new QPlainTextEdit(this);
    m_versionsEdit->setObjectName(QStringLiteral("versionsEdit"));
    m_versionsEdit->setReadOnly(true);
    m_versionsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_commandCombo = new QComboBox(this);
    m_commandCombo->setObjectName(QStringLiteral("commandCombo"));
    m_commandCombo->setEditable(true);
    // Otherwise Enter would add the typed text to the list by itself, even a command that is then
    // refused.
    m_commandCombo->setInsertPolicy(QComboBox::NoInsert);  // the history is ours
    m_commandCombo->setMaxCount(kHistorySize);
    m_commandCombo->lineEdit()->setPlaceholderText(
        QStringLiteral("$PMTK605 or B5 62 0A 04 00 00 0E 34"));
    m_commandButton = new QPushButton(QStringLiteral("Send"), this);
    m_commandButton->setObjectName(QStringLiteral("commandButton"));
    m_commandButton->setAutoDefault(false);

    grid->addWidget(PlainLabel(QStringLiteral("Family :"), this), 0, 0);
    grid->addWidget(m_familyCombo, 0, 1);
    grid->addWidget(m_detectedLabel, 0, 2);
    grid->addWidget(m_identifyButton, 0, 3);
    grid->addWidget(PlainLabel(QStringLiteral("Speed :"), this), 1, 0);
    grid->addWidget(m_speedCombo, 1, 1);
    grid->addWidget(m_speedLabel, 1, 2, 1, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Version :"), this), 2, 0, Qt::AlignTop);
    grid->addWidget(m_versionsEdit, 2, 1, 1, 3);
    grid->addWidget(PlainLabel(QStringLiteral("Command :"), this), 3, 0);
    grid->addWidget(m_commandCombo, 3, 1, 1, 2);
    grid->addWidget(m_commandButton, 3, 3);
    m_outputTitle = PlainLabel(QStringLiteral("Output :"), this);
    m_outputCombo = new QComboBox(this);
    m_outputCombo->setObjectName(QStringLiteral("outputCombo"));
    // The position in this list is the value that OutputChosen, OutputChoice and SetOutputChoice
    // use: 0 is NMEA, 1 is UBX, 2 is both. Reordering the texts changes what these numbers mean.
    for (const char* text : {"NMEA", "UBX", "NMEA and UBX"}) {
        m_outputCombo->addItem(QString::fromLatin1(text));
    }
    m_outputLabel = PlainLabel(QString(), this);
    m_outputLabel->setObjectName(QStringLiteral("outputLabel"));
    grid->addWidget(m_outputTitle, 4, 0);
    grid->addWidget(m_outputCombo, 4, 1);
    grid->addWidget(m_outputLabel, 4, 2, 1, 2);
    m_rememberedLabel = PlainLabel(QString(), this);
    m_rememberedLabel->setObjectName(QStringLiteral("rememberedLabel"));
    grid->addWidget(m_rememberedLabel, 5, 1, 1, 3);
    // Spare width goes to column 2 and spare height to the version box in row 2; the other rows
    // keep their natural height.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);

    SetSpeedChoice(kDefaultBaud);
    ShowDetected(std::nullopt, {});
    ShowClosed();
    ShowOutputChoice(false);

    connect(m_familyCombo, &QComboBox::currentIndexChanged, this,
            &CReceiverPage::FamilyChoiceChanged);
    connect(m_speedCombo, &QComboBox::currentIndexChanged, this,
            &CReceiverPage::SpeedChoiceChanged);
    connect(m_identifyButton, &QPushButton::clicked, this, &CReceiverPage::IdentifyClicked);
    // Chosen by the user only (activated): setting it in code sends nothing.
    connect(m_outputCombo, &QComboBox::activated, this, &CReceiverPage::OutputChosen);
    connect(m_commandButton, &QPushButton::clicked, this, &CReceiverPage::OnCommandSend);
    connect(m_commandCombo->lineEdit(), &QLineEdit::returnPressed, this,
            &CReceiverPage::OnCommandSend);
    // textEdited fires for the user's typing but not for text set in code, so the first keystroke
    // after a refusal takes the mark away.
    connect(m_commandCombo->lineEdit(), &QLineEdit::textEdited, this,
            &CReceiverPage::UnmarkCommand);

    // What each control does.
    m_familyCombo->setToolTip(QStringLiteral(
        "Whose commands SEND and Identify write: Auto takes the family detected"));
    m_identifyButton->setToolTip(QStringLiteral("Ask the receiver for its version"));
    m_speedCombo->setToolTip(QStringLiteral(
        "The port's speed; Auto tries the speeds in turn at OPEN until a sentence is good"));
    m_commandCombo->setToolTip(QStringLiteral(
        "A command to send: NMEA text from $ (the checksum is added) or hex bytes; "
        "Enter sends it, the list keeps those sent"));
    m_commandButton->setToolTip(QStringLiteral("Send the command typed (Enter)"));
    m_outputCombo->setToolTip(QStringLiteral(
        "What the u-blox receiver sends on this port: its NMEA sentences, its UBX navigation "
        "messages or both (CFG-MSG, or CFG-VALSET in RAM from generation 9)"));
}

// A child that is not explicitly hidden would appear together with its parent; hide() keeps the
// page unseen until it is shown on purpose.
void CReceiverPage::Create(QWidget* pParent) {
    setParent(pParent);
    hide();
}

// None means Auto, and also a box with no current item, since both give an invalid QVariant.
std::optional<ReceiverFamily> CReceiverPage::FamilyChoice() const {
    const QVariant data = m_familyCombo->currentData();
    if (!data.isValid()) {
        return std::nullopt;
    }
    return static_cast<ReceiverFamily>(data.toInt());
}

// None selects Auto at index 0. A family not in the list gives -1 from findData, which leaves the
// box without a selection. A change of index emits FamilyChoiceChanged, just as a user's choice
// does.
void CReceiverPage::SetFamilyChoice(std::optional<ReceiverFamily> family) {
    m_familyCombo->setCurrentIndex(family ? m_familyCombo->findData(static_cast<int>(*family)) : 0);
}

int CReceiverPage::SpeedChoice() const {
    return m_speedCombo->currentData().toInt();
}

// Returns false and keeps the current choice when the speed is not listed. When the index does
// change, SpeedChoiceChanged is emitted as for a user's choice.
bool CReceiverPage::SetSpeedChoice(int baud) {
    const int index = m_speedCombo->findData(baud);
    if (index < 0) {
        return false;
    }
    m_speedCombo->setCurrentIndex(index);
    return true;
}

// Replaces both the family and the version lines, so an empty list clears the box.
void CReceiverPage::ShowDetected(std::optional<ReceiverFamily> family,
                                 const std::vector<std::string>& versions) {
    m_detectedLabel->setText(
        family ? QStringLiteral("Detected : ") + QString::fromStdString(std::string(FamilyName(*family)))
               : QStringLiteral("Detected : none yet (SiRF assumed)"));
    QStringList lines;
    for (const std::string& v : versions) {
        // Latin-1 turns each byte into one character, so bytes that are not valid UTF-8 still
        // show.
        lines << QString::fromLatin1(v.data(), static_cast<int>(v.size()));
    }
    m_versionsEdit->setPlainText(lines.join(QLatin1Char('\n')));
}

// Shares its label with ShowClosed: the last call of the two decides what is read there.
void CReceiverPage::ShowSpeed(int baud, bool searching) {
    m_speedLabel->setText(searching ? QStringLiteral("searching: trying %1 baud").arg(baud)
                                    : QStringLiteral("in use: %1 baud").arg(baud));
}

void CReceiverPage::ShowRemembered(const QString& text) {
    m_rememberedLabel->setText(text);
}

QString CReceiverPage::RememberedText() const {
    return m_rememberedLabel->text();
}

void CReceiverPage::ShowClosed() {
    m_speedLabel->setText(QStringLiteral("port closed"));
}

QStringList CReceiverPage::History() const {
    QStringList items;
    for (int i = 0; i < m_commandCombo->count(); ++i) {
        items << m_commandCombo->itemText(i);
    }
    return items;
}

void CReceiverPage::OnCommandSend() {
    // Trimmed, so blanks around a command are not sent on, and a field of blanks alone counts as
    // empty.
    const QString text = m_commandCombo->currentText().trimmed();
    if (text.isEmpty()) {
        return;
    }
    emit CommandEntered(text);  // answered by CommandSent or CommandRefused
}

// Expects the text as it should stand in the history. With A, B, C listed, sending C again gives
// C, A, B. The match is exact and case-sensitive, so the same command in other letter case is a
// separate entry.
void CReceiverPage::CommandSent(const QString& text) {
    UnmarkCommand();
    // Latest first, each command once.
    const int old = m_commandCombo->findText(text);
    if (old >= 0) {
        m_commandCombo->removeItem(old);
    }
    m_commandCombo->insertItem(0, text);
    // Inserting into an empty list makes the new item current. Dropping the selection does not
    // clear typed text when nothing was selected, hence clearEditText as well.
    m_commandCombo->setCurrentIndex(-1);
    m_commandCombo->clearEditText();
}

// Leaves the typed text in place to be corrected. The reason is the tooltip of the inner line
// edit, which covers the combo box's own until UnmarkCommand empties it.
void CReceiverPage::CommandRefused(const QString& reason) {
    m_bCommandMarked = true;
    m_commandCombo->lineEdit()->setStyleSheet(QString::fromLatin1(kRefusedStyle));
    m_commandCombo->lineEdit()->setToolTip(QStringLiteral("Not sent: ") + reason);
}

void CReceiverPage::UnmarkCommand() {
    // Called at each keystroke; the flag saves resetting the style sheet when there is no mark.
    if (!m_bCommandMarked) {
        return;
    }
    m_bCommandMarked = false;
    m_commandCombo->lineEdit()->setStyleSheet(QString());
    m_commandCombo->lineEdit()->setToolTip(QString());
}

QString CReceiverPage::CommandText() const {
    return m_commandCombo->currentText();
}

void CReceiverPage::ShowOutputChoice(bool shown) {
    // Compares with the stored flag, not isVisible(), which is false for all three controls while
    // the page itself is hidden.
    if (shown == m_bOutputShown) {
        return;
    }
    m_bOutputShown = shown;
    m_outputTitle->setVisible(shown);
    m_outputCombo->setVisible(shown);
    m_outputLabel->setVisible(shown);
}

int CReceiverPage::OutputChoice() const {
    return m_outputCombo->currentIndex();
}

// Emits no OutputChosen, so it can show a known setting without asking for a change.
void CReceiverPage::SetOutputChoice(int index) {
    m_outputCombo->setCurrentIndex(index);
}

void CReceiverPage::ShowOutputOutcome(const QString& text) {
    m_outputLabel->setText(text);
}

QString CReceiverPage::OutputOutcome() const {
    return m_outputLabel->text();
}
