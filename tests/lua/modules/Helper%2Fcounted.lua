-- Read through mw.loadData only: the tests count how often the module lookup is asked for it.
return { value = "counted" }
