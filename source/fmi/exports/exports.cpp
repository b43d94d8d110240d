// The 44 FMI 2.0 functions that a unit exports.
