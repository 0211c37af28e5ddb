#pragma once
// The base of the windows' forms. A form binds its controls to fields through
// DoDataExchange; a single-instance form names its WindowSlot and is then entered
// in the application's view table while it exists, so that SyncParameters reads
// it. A job form runs its Go under a GoScope of m_go, which keeps its frame open.
//
// Creation: the template makes the view, puts it into its frame and calls
// OnCreate, which by default fits the frame around the form: the size its
// constructor gave it (from the template's dialog units), else its layout's.

#include <QWidget>
#include <optional>

#include "app/bound_view.h"
#include "app/vantrel_app.h"
#include "desktop/framework/go_under_way.h"

class CChildFrame;
class CDataExchange;

class CFormView : public QWidget, public BoundView {
    Q_OBJECT
public:
    explicit CFormView(std::optional<WindowSlot> slot = std::nullopt, QWidget* parent = nullptr);
    ~CFormView() override;

    // After the frame holds the view: fits the frame to the view and enters the
    // view in its slot. False fails the window's creation.
    virtual bool OnCreate();
    // A document view, once its document has been opened.
    virtual void OnInitialUpdate() {}

    // save true: controls into fields; false: fields into controls. False when a
    // value failed its check (after its message).
    bool UpdateData(bool save) override;

    bool IsGoUnderWay() const { return m_go.UnderWay(); }
    CChildFrame* GetParentFrame() const;

protected:
    virtual void DoDataExchange(CDataExchange& /*dx*/) {}

    GoDepth m_go;

private:
    std::optional<WindowSlot> m_slot;
};
