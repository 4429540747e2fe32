/* A shared library that is no board driver: it has no entry. */
int some_other_library_function(void)
{
    return 1;
}
