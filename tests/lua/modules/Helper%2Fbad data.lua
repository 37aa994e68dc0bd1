return { fine = { 1, 2 }, f = function() end }
