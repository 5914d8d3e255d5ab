// Does nothing and exits with 0, main's result without a return.
int main() {}
