#include "pages/CStatusLine.h"

#include <QHBoxLayout>

namespace {

// Dark orange on the window colour: readable in light and dark themes.
const char* kWarningStyle = "color: #c04000; font-weight: bold;";

}  // namespace

CStatusLine::CStatusLine(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("statusLine"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(16);
    for (QLabel* label : {&m_port, &m_age, &m_rate, &m_checksum}) {
        AddLabel(*label);
    }
    AddLabel(m_ttff);
    m_layout->addStretch(1);
    SetPort(QString(), false, 0);
    SetDataAge(-1.0, false);
    SetRate(0.0);
    SetChecksumFailures(0);
}

QLabel* CStatusLine::AddLabel(QLabel& label) {
    label.setParent(this);
    label.setTextFormat(Qt::PlainText);
    m_layout->addWidget(&label);
    return &label;
}

void CStatusLine::SetPort(const QString& name, bool open, int baud) {
    if (open) {
        m_port.setText(QStringLiteral("%1 %2 baud").arg(name).arg(baud));
    } else {
        m_port.setText(name.isEmpty() ? QStringLiteral("closed") : name + QStringLiteral(" closed"));
    }
}

void CStatusLine::SetDataAge(double seconds, bool gone) {
    QString text;
    bool warn = false;
    if (gone) {
        text = QStringLiteral("device gone");
        warn = true;
    } else if (seconds < 0.0) {
        text = QStringLiteral("no data yet");
    } else if (seconds >= kSilentSeconds) {
        text = QStringLiteral("no data for %1 s").arg(static_cast<long>(seconds));
        warn = true;
    } else {
        text = QStringLiteral("last sentence %1 s ago").arg(seconds, 0, 'f', 1);
    }
    m_age.setText(text);
    if (warn != m_bAgeWarns) {
        m_bAgeWarns = warn;
        m_age.setStyleSheet(warn ? QString::fromLatin1(kWarningStyle) : QString());
    }
}

void CStatusLine::SetRate(double sentencesPerSecond) {
    m_rate.setText(QStringLiteral("%1 sentences/s").arg(sentencesPerSecond, 0, 'f', 1));
}

void CStatusLine::SetChecksumFailures(long count) {
    m_checksum.setText(QStringLiteral("%1 checksum failures").arg(count));
}

void CStatusLine::SetTtff(const QString& text) {
    m_ttff.setText(text);
}

void CStatusLine::SetField(const QString& name, const QString& text) {
    auto it = m_fields.find(name);
    if (it == m_fields.end()) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(name);
        m_layout->insertWidget(m_layout->indexOf(&m_ttff), label);
        it = m_fields.emplace(name, label).first;
    }
    it->second->setText(text);
}

QString CStatusLine::FieldText(const QString& name) const {
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? QString() : it->second->text();
}
