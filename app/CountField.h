#pragma once

#include <QSpinBox>

// A countdown field: its text is read as typed while it has the focus, also
// beyond its range or below zero (a text that is no whole number, or none,
// reads as 0); leaving it brings the value within the range.
class CountField final : public QSpinBox
{
    Q_OBJECT
public:
    explicit CountField(QWidget* parent = nullptr);

    // The value as the field shows it now.
    int TypedValue() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
