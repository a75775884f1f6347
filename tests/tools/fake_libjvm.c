/* The tests' libjvm.so: the stand-ins for Java load a library of that name,
 * as every Java loads its virtual machine, so they are known for a Java the
 * way a real one is. */
int fake_jvm_loaded(void) { return 1; }
