#pragma once

#include <map>

#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;

// The status line under the pages: the port and its speed, the age of the
// last sentence, sentences per second, checksum failures and the TTFF state.
// It shows only what its setters give it; other fields can be added by name
// with SetField. All texts are plain text.
class CStatusLine : public QWidget {
    Q_OBJECT
public:
    // From this many seconds without a sentence the age shows as a warning.
    static constexpr double kSilentSeconds = 5.0;
    static constexpr int kHeight = 22;

    explicit CStatusLine(QWidget* pParent = nullptr);

    // "COM3 9600 baud" while open, "COM3 closed" or "closed".
    void SetPort(const QString& name, bool open, int baud);
    // Seconds since the last sentence (negative: none yet); gone: the device
    // vanished.
    void SetDataAge(double seconds, bool gone);
    void SetRate(double sentencesPerSecond);
    void SetChecksumFailures(long count);
    void SetTtff(const QString& text);
    // A field of its own, made at its first use, placed before the TTFF state.
    void SetField(const QString& name, const QString& text);

    // The texts shown, for tests and the accessibility tree.
    QString PortText() const { return m_port.text(); }
    QString AgeText() const { return m_age.text(); }
    QString RateText() const { return m_rate.text(); }
    QString ChecksumText() const { return m_checksum.text(); }
    QString TtffText() const { return m_ttff.text(); }
    QString FieldText(const QString& name) const;
    // Whether the age shows in the warning colour.
    bool AgeWarns() const { return m_bAgeWarns; }

private:
    QLabel* AddLabel(QLabel& label);

    QHBoxLayout* m_layout = nullptr;
    QLabel m_port;
    QLabel m_age;
    QLabel m_rate;
    QLabel m_checksum;
    QLabel m_ttff;
    std::map<QString, QLabel*> m_fields;
    bool m_bAgeWarns = false;
};
