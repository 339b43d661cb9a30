// Built with AddressSanitizer at configure time and run with the tests'
// suppressions: it ends with status 0 where the runtime can read them.
int main()
{
    return 0;
}
