import QtQuick

// A chip of the duration picker: a preset or "No limit", in the accent set.
OptionChip {
    selectedIconName: "checkCircleRounded"
}
