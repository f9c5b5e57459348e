# Read by ctest after the tests of this folder are listed (ASan builds only,
# see tests/CMakeLists.txt). These tests bound the memory their process
# holds; ASan keeps freed memory back for a while (its quarantine) to catch
# late uses, and that memory would count against the bound. They run with
# the quarantine off: the bound stays what it is, and every other check of
# ASan stays on. (The peer scripts that read their server's peak memory set
# the same in their own folders.)
set(orbvane_memory_bound_tests
  HttpClientTest.DownloadsALargeBodyIntoAFileWithFlatMemory
  "BothPaths/HttpClientSinkTest.ABodySinkTakesALargeBodyPieceByPieceWithFlatMemory/Direct  # GetParam() = true"
  "BothPaths/HttpClientSinkTest.ABodySinkTakesALargeBodyPieceByPieceWithFlatMemory/Managed  # GetParam() = false"
  WebDavGet.StalledDownloadsHoldOnlyTheirBoundedBytes)
set_tests_properties(${orbvane_memory_bound_tests} PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_append:quarantine_size_mb=0")
