return { greeting = "hi from data", list = { "a", "b", { "c" } } }
