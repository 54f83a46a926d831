// A program for the signing tests to sign, tamper with and run.
int main() { return 7; }
