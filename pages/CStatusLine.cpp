/*
 * Turns port, data and TTFF states into labels that fit one line. Each setter words a full and a
 * short text and passes them to Set, which stores them and calls Fit; a resize calls Fit too. Fit
 * walks m_order, measures the texts and decides which labels show and in what form. The port's
 * name, state and speed are remembered, so that a change in the speed search or the description
 * can word the port field again.
 */
#include "pages/CStatusLine.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStringList>

#include <algorithm>

namespace {

// Dark orange on the window colour: readable in light and dark themes.
const char* kWarningStyle = "color: #c04000; font-weight: bold;";

// Fit subtracts this margin from both sides, so the layout has to use the same value.
constexpr int kMargin = 4;
constexpr int kWideSpacing = 16;
constexpr int kNarrowSpacing = 6;
// Part of a label's own text, so it is measured with it; ShownText takes it off again.
const QString kSeparator = QStringLiteral("| ");

// How many fields a rank leaves out at each narrowing: the since field
// first, then the named fields.
constexpr int kRankSince = 1;
constexpr int kRankNamed = 2;

// Per second: whole numbers from 10 up, one decimal below.
QString RateNumber(double rate) {
    // 22.4 gives "22" and 9.5 gives "9.5"; the choice precedes the rounding, so 9.96 gives "10.0".
    return rate >= 10.0 ? QString::number(rate, 'f', 0) : QString::number(rate, 'f', 1);
}

}  // namespace

CStatusLine::CStatusLine(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("statusLine"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(kMargin, 0, kMargin, 0);
    m_layout->setSpacing(kWideSpacing);
    // The line fits its texts to its width, not its width to its texts.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The order of these calls is the order on the line. The TTFF field must come last, because
    // SetField inserts before the last entry of m_order.
    Add(m_port, 0);
    Add(m_age, 0);
    Add(m_rate, 0);
    Add(m_checksum, 0);
    Add(m_since, kRankSince);
    Add(m_ttff, 0);
    m_layout->addStretch(1);
    SetPort(QString(), false, 0);
    SetDataAge(-1.0, false);
    SetRate(0.0);
    SetChecksumFailures(0);
}

void CStatusLine::Add(Field& field, int rank) {
    // The label is a member of its Field, not a heap object. It is destroyed with the members,
    // before the QWidget base deletes its remaining children, so Qt never deletes it.
    field.label.setParent(this);
    field.label.setTextFormat(Qt::PlainText);
    field.rank = rank;
    m_layout->addWidget(&field.label);
    m_order.push_back(&field);
}

void CStatusLine::Set(Field& field, const QString& full, const QString& shortText) {
    if (field.full == full && field.shortText == shortText) {
        return;
    }
    field.full = full;
    // A null short text falls back to the full one. An empty but non-null one stays empty, and Fit
    // then leaves the field out when it uses short texts.
    field.shortText = shortText.isNull() ? full : shortText;
    Fit();
}

void CStatusLine::SetPort(const QString& name, bool open, int baud) {
    m_strPortName = name;
    m_bPortOpen = open;
    m_nBaud = baud;
    const bool warn = open && m_bSearching && m_bFoundNothing;
    // The warning is a special case of searching, so it is tested first. A closed port never
    // warns, whatever the search flags say.
    if (warn) {
        Set(m_port,
            QStringLiteral("%1 no valid sentences at any speed: nothing wired? (trying %2)")
                .arg(name)
                .arg(baud),
            QStringLiteral("%1 nothing valid (%2)").arg(name).arg(baud));
    } else if (open && m_bSearching) {
        Set(m_port, QStringLiteral("%1 searching the speed (trying %2)").arg(name).arg(baud),
            QStringLiteral("%1 trying %2").arg(name).arg(baud));
    } else if (open) {
        Set(m_port, QStringLiteral("%1 %2 baud").arg(name).arg(baud),
            QStringLiteral("%1 %2").arg(name).arg(baud));
    } else if (name.isEmpty()) {
        Set(m_port, QStringLiteral("closed"), QStringLiteral("closed"));
    } else if (!m_strPortDescription.isEmpty()) {
        // "COM1 /dev/ttyS0, UART: free", short "COM1 free".
        const qsizetype colon = m_strPortDescription.lastIndexOf(QStringLiteral(": "));
        // The last ": " counts, so earlier colons in the description stay out of the short state;
        // 2 skips the colon and its space.
        const QString state = colon < 0 ? QStringLiteral("closed") : m_strPortDescription.mid(colon + 2);
        Set(m_port, name + QLatin1Char(' ') + m_strPortDescription,
            name + QLatin1Char(' ') + state);
    } else {
        Set(m_port, name + QStringLiteral(" closed"), name + QStringLiteral(" closed"));
    }
    if (warn != m_bPortWarns) {
        m_bPortWarns = warn;
        m_port.label.setStyleSheet(warn ? QString::fromLatin1(kWarningStyle) : QString());
    }
}

void CStatusLine::SetSpeedSearch(bool searching, bool foundNothing) {
    m_bSearching = searching;
    m_bFoundNothing = foundNothing;
    // The search flags change only the wording, so the port is set again with its remembered
    // values.
    SetPort(m_strPortName, m_bPortOpen, m_nBaud);
}

void CStatusLine::SetPortDescription(const QString& description) {
    m_strPortDescription = description;
    SetPort(m_strPortName, m_bPortOpen, m_nBaud);
}

void CStatusLine::SetDataAge(double seconds, bool gone) {
    QString text;
    QString shortText;
    bool warn = false;
    // A vanished device outranks any age, and a negative age must be caught before the number is
    // formatted. At 4.9 the text is "last sentence 4.9 s ago"; from 5.0 it warns, with the seconds
    // cut to whole ones, so 12.9 reads "no data for 12 s".
    if (gone) {
        text = shortText = QStringLiteral("device gone");
        warn = true;
    } else if (seconds < 0.0) {
        text = QStringLiteral("no data yet");
        shortText = QStringLiteral("no data");
    } else if (seconds >= kSilentSeconds) {
        const long whole = static_cast<long>(seconds);
        text = QStringLiteral("no data for %1 s").arg(whole);
        shortText = QStringLiteral("no data %1 s").arg(whole);
        warn = true;
    } else {
        text = QStringLiteral("last sentence %1 s ago").arg(seconds, 0, 'f', 1);
        shortText = QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    }
    Set(m_age, text, shortText);
    if (warn != m_bAgeWarns) {
        m_bAgeWarns = warn;
        m_age.label.setStyleSheet(warn ? QString::fromLatin1(kWarningStyle) : QString());
    }
}

void CStatusLine::SetRate(double sentencesPerSecond, double framesPerSecond, bool frames) {
    if (!frames) {
        SetRate(sentencesPerSecond);
        return;
    }
    // Rates of 22 and 9 read "22.0 sentences/s, 9.0 frames/s", or "22+9.0/s" when short.
    Set(m_rate,
        QStringLiteral("%1 sentences/s, %2 frames/s")
            .arg(sentencesPerSecond, 0, 'f', 1)
            .arg(framesPerSecond, 0, 'f', 1),
        RateNumber(sentencesPerSecond) + QStringLiteral("+") + RateNumber(framesPerSecond) +
            QStringLiteral("/s"));
}

void CStatusLine::SetRate(double sentencesPerSecond) {
    Set(m_rate, QStringLiteral("%1 sentences/s").arg(sentencesPerSecond, 0, 'f', 1),
        RateNumber(sentencesPerSecond) + QStringLiteral("/s"));
}

void CStatusLine::SetChecksumFailures(long count) {
    Set(m_checksum, QStringLiteral("%1 checksum failures").arg(count),
        QStringLiteral("%1 bad").arg(count));
}

void CStatusLine::SetSince(long sentences, const QString& since) {
    if (since.isEmpty()) {
        Set(m_since, QString(), QString());
        return;
    }
    Set(m_since, QStringLiteral("%1 sentences since %2").arg(sentences).arg(since),
        QStringLiteral("since %1").arg(since));
}

void CStatusLine::SetTtff(const QString& text) {
    Set(m_ttff, text, text);
}

void CStatusLine::SetField(const QString& name, const QString& text, const QString& shortText) {
    auto it = m_fields.find(name);
    if (it == m_fields.end()) {
        // Allocated one by one, since m_order and m_fields keep pointers that must stay valid when
        // the vector grows.
        m_namedFields.push_back(std::make_unique<Field>());
        Field* field = m_namedFields.back().get();
        field->label.setParent(this);
        field->label.setTextFormat(Qt::PlainText);
        field->label.setObjectName(name);
        field->rank = kRankNamed;
        // The layout and m_order must get the field at the same place, just before the TTFF one;
        // named fields so stand in the order of their first use.
        m_layout->insertWidget(m_layout->indexOf(&m_ttff.label), &field->label);
        m_order.insert(m_order.end() - 1, field);
        it = m_fields.emplace(name, field).first;
    }
    Set(*it->second, text, shortText);
}

QString CStatusLine::FieldText(const QString& name) const {
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? QString() : it->second->full;
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
}

// Narrows in steps until the fields fit: full texts; short texts with
// separators; without the since field; without the named fields. The last
// field shown is cut short to what is left.
void CStatusLine::Fit() {
    const auto advance = [](Field* f, const QString& text) {
        f->label.ensurePolished();  // the warning's bold face
        // Measured as the label measures itself.
        return f->label.fontMetrics()
            .boundingRect(QRect(), Qt::AlignLeft | Qt::TextSingleLine, text)
            .width();
    };
    const int available = width() - 2 * kMargin;
    QStringList tips;
    // Every non-empty field goes into the tooltip, including those the steps below leave out.
    for (const Field* f : m_order) {
        if (!f->full.isEmpty()) {
            tips << f->full;
        }
    }
    const QString tip = tips.join(QStringLiteral(" | "));
    setToolTip(tip);

    struct Step {
        bool shortTexts;
        int maxRank;
    };
    // A step skips fields ranked above its maxRank. The last one keeps rank 0 only, so the since
    // field and the named fields go together.
    constexpr Step kSteps[] = {{false, kRankNamed}, {true, kRankNamed}, {true, 0}};
    std::vector<std::pair<Field*, QString>> shown;
    int spacing = kWideSpacing;
    for (const Step& step : kSteps) {
        shown.clear();
        spacing = step.shortTexts ? kNarrowSpacing : kWideSpacing;
        int total = 0;
        for (Field* f : m_order) {
            const QString& text = step.shortTexts ? f->shortText : f->full;
            if (text.isEmpty() || f->rank > step.maxRank) {
                continue;
            }
            const QString shownText = step.shortTexts && !shown.empty() ? kSeparator + text : text;
            total += (shown.empty() ? 0 : spacing) + advance(f, shownText);
            shown.emplace_back(f, shownText);
        }
        // When no step fits, the loop ends with the last step's short texts in shown, and the code
        // below cuts them.
        if (total <= available) {
            break;
        }
    }
    m_layout->setSpacing(spacing);
    int used = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        used += (i == 0 ? 0 : spacing) + advance(shown[i].first, shown[i].second);
    }
    if (!shown.empty() && used > available) {
        // The last one gets what is left.
        auto& [last, text] = shown.back();
        // With 200 available, 230 used and a last text of 80, 150 are taken before it; 50 are
        // left, less one space's width as reserve.
        const int before = used - advance(last, text);
        const QFontMetrics metrics = last->label.fontMetrics();
        const int room = available - before - metrics.horizontalAdvance(QLatin1Char(' '));
        text = metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
        // A field standing alone is kept however narrow the line is, so it isn't emptied by this
        // rule.
        if (room < 3 * metrics.horizontalAdvance(QChar(0x2026)) && shown.size() > 1) {
            shown.pop_back();  // too little left to tell anything
        } else {
            // Eliding and the label's own measure can differ by a few pixels, so characters go
            // until the label's measure fits; an empty text ends the loop.
            while (!text.isEmpty() && advance(last, text) > available - before) {
                text.chop(1);
            }
        }
    }
    // Fields left out keep their old label text, so being hidden is what marks them as not shown.
    for (Field* f : m_order) {
        f->label.hide();
    }
    for (auto& [f, text] : shown) {
        f->label.setText(text);
        f->label.setToolTip(tip);
        f->label.show();
    }
}

QString CStatusLine::ShownText() const {
    QStringList parts;
    for (const Field* f : m_order) {
        // isHidden doesn't depend on the window being on screen, so this works before the line is
        // first shown.
        if (!f->label.isHidden()) {
            QString text = f->label.text();
            if (text.startsWith(kSeparator)) {
                text = text.mid(kSeparator.size());
            }
            parts << text;
        }
    }
    return parts.join(QStringLiteral(" | "));
}
