// Entry of the PC executable (filled in with the program runner).
int main() { return 0; }
