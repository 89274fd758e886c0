#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;

// The status line under the pages: the port and its speed, the age of the
// last sentence, sentences per second, checksum failures, since when these
// are counted, and the TTFF state. It shows only what its setters give it;
// other fields can be added by name with SetField. All texts are plain text.
//
// Each field has a full text and a short one. When the full texts do not fit
// the width, the short ones are shown ("COM2 9600 | 0.9 s | 22/s | 0 bad"),
// then the less needed fields are left out, and the last one is cut short;
// the full texts are always the tooltip.
class CStatusLine : public QWidget {
    Q_OBJECT
public:
    // From this many seconds without a sentence the age shows as a warning.
    static constexpr double kSilentSeconds = 5.0;
    static constexpr int kHeight = 22;

    explicit CStatusLine(QWidget* pParent = nullptr);

    // "COM3 9600 baud" while open, "COM3 closed" or "closed".
    void SetPort(const QString& name, bool open, int baud);
    // While the speed is searched the open port reads "COM3 searching the
    // speed (trying 57600)"; once every speed was tried without a valid
    // sentence (foundNothing) it says so, as a warning, while it goes on.
    void SetSpeedSearch(bool searching, bool foundNothing);
    // What the closed port is ("/dev/ttyS0, UART: free"), shown after its
    // name while it is closed; empty: "closed".
    void SetPortDescription(const QString& description);
    // Seconds since the last sentence (negative: none yet); gone: the device
    // vanished.
    void SetDataAge(double seconds, bool gone);
    void SetRate(double sentencesPerSecond);
    // With UBX frames since the start: "22 sentences/s, 9 frames/s".
    void SetRate(double sentencesPerSecond, double framesPerSecond, bool frames);
    void SetChecksumFailures(long count);
    // The sentences counted since `since` (local time, HH:MM:SS); an empty
    // time hides the field.
    void SetSince(long sentences, const QString& since);
    void SetTtff(const QString& text);
    // A field of its own, made at its first use, placed before the TTFF
    // state; its short form defaults to the text.
    void SetField(const QString& name, const QString& text, const QString& shortText = {});

    // The full texts shown, for tests and the accessibility tree.
    QString PortText() const { return m_port.full; }
    QString AgeText() const { return m_age.full; }
    QString RateText() const { return m_rate.full; }
    QString ChecksumText() const { return m_checksum.full; }
    QString SinceText() const { return m_since.full; }
    QString TtffText() const { return m_ttff.full; }
    QString FieldText(const QString& name) const;
    // Whether the age shows in the warning colour.
    bool AgeWarns() const { return m_bAgeWarns; }
    bool PortWarns() const { return m_bPortWarns; }
    // What the line shows now at its width, the fields joined by " | ".
    QString ShownText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        QLabel label;
        QString full;
        QString shortText;
        int rank = 0;  // 0: always shown; higher ones are left out first
    };
    void Add(Field& field, int rank);
    void Set(Field& field, const QString& full, const QString& shortText);
    void Fit();
    std::vector<Field*> Ordered() const;

    QHBoxLayout* m_layout = nullptr;
    Field m_port;
    Field m_age;
    Field m_rate;
    Field m_checksum;
    Field m_since;
    Field m_ttff;
    std::map<QString, Field*> m_fields;
    std::vector<std::unique_ptr<Field>> m_namedFields;  // gone before the widget's children
    std::vector<Field*> m_order;  // as placed, the TTFF state last
    QString m_strPortName;
    bool m_bPortOpen = false;
    int m_nBaud = 0;
    QString m_strPortDescription;
    bool m_bAgeWarns = false;
    bool m_bSearching = false;
    bool m_bFoundNothing = false;
    bool m_bPortWarns = false;
};
