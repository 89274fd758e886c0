#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "receivers/ReceiverFamily.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Receiver" page: the receiver family to send commands for (Auto: the
// detected one), what was detected and the receiver's own version texts, the
// "Identify" button, the serial speed (Auto: searched at OPEN), and a line for
// typing any command, with its history; for a u-blox receiver, what it is to
// send ("Output": NMEA, UBX or both) and what became of the last choice. The
// page only shows and asks: the main dialog sends.
class CReceiverPage : public QWidget {
    Q_OBJECT
public:
    explicit CReceiverPage(QWidget* pParent = nullptr);

    // Made as a child of the dialog, hidden until placed.
    void Create(QWidget* pParent);

    // nullopt: "Auto".
    std::optional<ReceiverFamily> FamilyChoice() const;
    void SetFamilyChoice(std::optional<ReceiverFamily> family);
    // 0: "Auto"; otherwise the speed in baud.
    int SpeedChoice() const;
    // False (and nothing changed) for a speed the list does not offer.
    bool SetSpeedChoice(int baud);

    void ShowDetected(std::optional<ReceiverFamily> family, const std::vector<std::string>& versions);
    // The speed in use, and whether it is still being searched.
    void ShowSpeed(int baud, bool searching);
    void ShowClosed();
    // Where the choices shown come from: "remembered from 2024-06-01", or
    // the command line; empty for the defaults.
    void ShowRemembered(const QString& text);
    QString RememberedText() const;

    // The Output row, shown for a u-blox receiver only.
    void ShowOutputChoice(bool shown);
    bool IsOutputChoiceShown() const { return m_bOutputShown; }
    // 0 NMEA, 1 UBX, 2 both (CUbloxOutput::Output's order).
    int OutputChoice() const;
    void SetOutputChoice(int index);
    // What became of the choice: "Output set: UBX (acknowledged)".
    void ShowOutputOutcome(const QString& text);
    QString OutputOutcome() const;

    // The typed commands sent, latest first.
    QStringList History() const;
    // What became of the command CommandEntered gave: sent, it goes to the
    // top of the history and the field empties; refused (not a command, the
    // port closed, not written), it stays in the field, marked with the
    // reason as its tooltip until it is edited, and out of the history.
    void CommandSent(const QString& text);
    void CommandRefused(const QString& reason);
    // The text in the field, and whether it is marked refused.
    QString CommandText() const;
    bool IsCommandMarked() const { return m_bCommandMarked; }

signals:
    void FamilyChoiceChanged();
    void SpeedChoiceChanged();
    void IdentifyClicked();
    // The user chose an Output (also the one already shown).
    void OutputChosen();
    // The text typed, when the user presses Enter or "Send".
    void CommandEntered(const QString& text);

private:
    void OnCommandSend();
    void UnmarkCommand();

    QComboBox* m_familyCombo = nullptr;
    QLabel* m_detectedLabel = nullptr;
    QPlainTextEdit* m_versionsEdit = nullptr;
    QPushButton* m_identifyButton = nullptr;
    QComboBox* m_speedCombo = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_rememberedLabel = nullptr;
    QLabel* m_outputTitle = nullptr;
    QComboBox* m_outputCombo = nullptr;
    QLabel* m_outputLabel = nullptr;
    bool m_bOutputShown = true;
    QComboBox* m_commandCombo = nullptr;
    QPushButton* m_commandButton = nullptr;
    bool m_bCommandMarked = false;
};
