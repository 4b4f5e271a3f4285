/* The program of the resource editor fixture: it only has to be a valid executable. */
int main(void) { return 0; }
