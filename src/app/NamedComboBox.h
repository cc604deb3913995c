// A combo box that a screen reader names by what it is for ("Port",
// "Drive"), the accessible name given to it, on every platform, and whose
// value is the text it shows. (Qt on Linux names a combo box by its value.)
#pragma once

#include <QComboBox>

namespace qx84r {

class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

}  // namespace qx84r
