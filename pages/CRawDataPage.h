#pragma once

#include <QWidget>
#include <string>

// The "RawData" page: every received line in a scrolling read-only view, and
// on request a log file of the same text. (Public API used by the main dialog.)
class CRawDataPage : public QWidget {
    Q_OBJECT
public:
    CRawDataPage();
    ~CRawDataPage() override;

    // Makes the page's window and controls from template 130 as a hidden child
    // of pParent. Returns false when the template cannot be made.
    bool Create(QWidget* pParent);

    void AppendText(const std::u16string& text);
};
