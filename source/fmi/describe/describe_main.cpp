// Writes the model description of the linked model: describe <Name> <file>.
int main() { return 1; }
