#pragma once
// "File Type": what one Multi Channel row's input file is. Opens with the row's
// type checked (any unknown value checks "Subheader file"); OK takes the checked
// one, Cancel leaves the row's type as it was.

#include <array>

#include "desktop/framework/dialog.h"

class QAbstractButton;

class CFileTypeDlg : public CDialog {
    Q_OBJECT
public:
    explicit CFileTypeDlg(int fileType, QWidget* parent = nullptr);

    int FileType() const { return m_file_type; }

    // "Subheader file", "Movie file (without sound)", "Data file"
    std::array<QAbstractButton*, 3> m_types;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    int m_file_type;
};
